// The echo buffer's rules: what a write stores, what a read is answered, what stays behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "echo_buffer.h"

namespace {

using namespace std::string_literals;

// The text a buffer holds, up to its NUL.
std::string held(const char* buffer)
{
    return std::string(buffer, strnlen(buffer, echo_buffer_size));
}

TEST(EchoBuffer, StoresTheTextOfAWriteWithItsNul)
{
    const struct {
        std::string written;
        int result;
        std::string held_after; // the buffer held "old" before
    } cases[] = {
        {"hello\0"s, 0, "hello"},
        {"abc"s, 0, "abc"},   // no NUL: one is added
        {"ab\0cd"s, 0, "ab"}, // the text ends at the first NUL
        {"\0"s, 0, ""},       // a single NUL empties the buffer
        {""s, 0, "old"},      // 0 bytes change nothing
        {std::string(1023, 'x') + '\0', 0, std::string(1023, 'x')},
        {std::string(1023, 'x'), 0, std::string(1023, 'x')}, // its NUL still fits
        {std::string(1024, 'x'), EMSGSIZE, "old"},           // its NUL would not fit
        {std::string(1000, 'x') + std::string(24, '\0'), 0, std::string(1000, 'x')},
        {std::string(1025, 'x'), EMSGSIZE, "old"},
        {"short\0"s + std::string(1019, 'x'), EMSGSIZE, "old"}, // larger than the buffer, whatever its text
    };
    for (const auto& c : cases) {
        char buffer[echo_buffer_size];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, "old");
        EXPECT_EQ(store_echo_text(buffer, c.written.data(), c.written.size()), c.result)
            << c.written.size() << " bytes";
        EXPECT_EQ(held(buffer), c.held_after) << c.written.size() << " bytes";
    }
}

// A write that reaches the device in parts stores what the whole write would have stored.
TEST(EchoBuffer, ThePartsOfOneWriteStoreWhatTheWholeWould)
{
    const struct {
        std::string first;
        std::string next;
        int result;             // for the next part
        std::string held_after; // the buffer held what the first part stored
    } cases[] = {
        {"abc", "def\0"s, 0, "abcdef"},
        {"abc", "def", 0, "abcdef"},   // no NUL yet: one is added
        {"ab\0c"s, "def\0"s, 0, "ab"}, // the text ended in the first part
        {"abc", "\0def"s, 0, "abc"},   // ... or at the start of the next
        {"abc", "", 0, "abc"},
        {std::string(768, 'x'), std::string(255, 'y') + '\0', 0, std::string(768, 'x') + std::string(255, 'y')},
        {std::string(768, 'x'), std::string(255, 'y'), 0, std::string(768, 'x') + std::string(255, 'y')},
        {std::string(768, 'x'), std::string(256, 'y'), EMSGSIZE, std::string(768, 'x')},  // its NUL would not fit
        {std::string(768, 'x'), std::string(257, '\0'), EMSGSIZE, std::string(768, 'x')}, // more than the buffer
        {"ab\0"s, std::string(1022, 'y'), EMSGSIZE, "ab"},
    };
    for (const auto& c : cases) {
        char buffer[echo_buffer_size];
        ASSERT_EQ(store_echo_text(buffer, c.first.data(), c.first.size()), 0);
        EXPECT_EQ(continue_echo_text(buffer, c.first.size(), c.next.data(), c.next.size()), c.result)
            << c.first.size() << " + " << c.next.size() << " bytes";
        EXPECT_EQ(held(buffer), c.held_after) << c.first.size() << " + " << c.next.size() << " bytes";
    }
}

TEST(EchoBuffer, AReadReceivesTheTextAndItsNulOrWhatItAskedFor)
{
    char buffer[echo_buffer_size] = "hello";
    EXPECT_EQ(echo_reply_size(buffer, 2048), 6u);
    EXPECT_EQ(echo_reply_size(buffer, 6), 6u);
    EXPECT_EQ(echo_reply_size(buffer, 5), 5u);
    EXPECT_EQ(echo_reply_size(buffer, 0), 0u);
    buffer[0] = '\0';
    EXPECT_EQ(echo_reply_size(buffer, 2048), 0u);
}

TEST(EchoBuffer, WhatAReadDidNotTakeStaysForTheNext)
{
    char buffer[echo_buffer_size] = "hello";
    consume_echo_reply(buffer, 2);
    EXPECT_EQ(held(buffer), "llo");
    EXPECT_EQ(echo_reply_size(buffer, 2048), 4u);
    consume_echo_reply(buffer, 4);
    EXPECT_EQ(held(buffer), "");

    std::strcpy(buffer, "abc");
    consume_echo_reply(buffer, 3); // all but the NUL: nothing is left to read
    EXPECT_EQ(held(buffer), "");
    EXPECT_EQ(echo_reply_size(buffer, 2048), 0u);

    std::strcpy(buffer, "abc");
    consume_echo_reply(buffer, 0);
    EXPECT_EQ(held(buffer), "abc");
}

} // namespace
