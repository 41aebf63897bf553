/*
 * Keeps one NUL-terminated text in a fixed buffer. Storing and continuing check their limits
 * before changing it, and a reply is sized first and consumed separately, so an undelivered one
 * stays.
 */
#include "echo_buffer.h"

#include <cerrno>
#include <cstring>

int store_echo_text(char* buffer, const char* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (size > echo_buffer_size) {
        return EMSGSIZE;
    }
    const std::size_t text_length = strnlen(data, size);
    // Only 1024 bytes without a NUL fail here; 1023 characters and a NUL fit.
    if (text_length + 1 > echo_buffer_size) {
        return EMSGSIZE;
    }
    std::memcpy(buffer, data, text_length);
    buffer[text_length] = '\0';
    return 0;
}

int continue_echo_text(char* buffer, std::size_t stored_bytes, const char* data, std::size_t size)
{
    if (stored_bytes + size > echo_buffer_size) {
        return EMSGSIZE;
    }
    const std::size_t text_length = std::strlen(buffer);
    // After a first part of "ab" and a NUL, stored_bytes is 3 but the length 2.
    if (text_length < stored_bytes) {
        return 0; // the text ended at a NUL among the bytes before
    }
    const std::size_t more = strnlen(data, size);
    if (text_length + more + 1 > echo_buffer_size) {
        return EMSGSIZE;
    }
    std::memcpy(buffer + text_length, data, more);
    buffer[text_length + more] = '\0';
    return 0;
}

std::size_t echo_reply_size(const char* buffer, std::size_t asked)
{
    const std::size_t text_length = std::strlen(buffer);
    if (text_length == 0) {
        return 0;
    }
    return text_length + 1 < asked ? text_length + 1 : asked;
}

void consume_echo_reply(char* buffer, std::size_t sent)
{
    const std::size_t stored = std::strlen(buffer) + 1;
    if (sent >= stored) {
        buffer[0] = '\0';
        return;
    }
    // The ranges may overlap, and the NUL moves too: "abc" with 2 sent leaves "c".
    std::memmove(buffer, buffer + sent, stored - sent);
}
