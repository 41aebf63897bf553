/*
 * Checks a recorder that keeps one character per mark in a buffer of fixed size. A trace is
 * created with its number of entries, filled by append or, from several threads, by append_atomic,
 * and ended by finish, which writes the marks as one line. finished_line catches that line by
 * lending std::cout another buffer. Sizes that cannot be allocated end the process and are tried
 * in a child.
 */
#include "trace_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace {

// What finish writes to standard output.
std::string finished_line(TraceRecorder& trace)
{
    std::ostringstream captured;
    std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
    finish(trace);
    // Put back before captured is destroyed, or std::cout would keep a pointer to a dead buffer.
    std::cout.rdbuf(original);
    return captured.str();
}

TEST(TraceRecorder, WritesTheMarksInSlotOrder)
{
    TraceRecorder trace = create_trace(6);
    for (char mark : std::string("232323")) {
        append(trace, mark);
    }
    EXPECT_EQ(trace.position, 6u);
    EXPECT_EQ(finished_line(trace), "232323\n");
    EXPECT_EQ(trace.buffer, nullptr);
}

TEST(TraceRecorder, FewerMarksThanEntriesShowOnlyTheWrittenSlots)
{
    TraceRecorder trace = create_trace(1000);
    append_atomic(trace, '4');
    append_atomic(trace, '5');
    EXPECT_EQ(finished_line(trace), "45\n");

    TraceRecorder empty = create_trace(0);
    EXPECT_EQ(finished_line(empty), "\n");
}

TEST(TraceRecorder, AtomicAppendsGetDistinctSlots)
{
    constexpr int threads = 8;
    constexpr int marks_each = 50'000;
    TraceRecorder trace = create_trace(threads * marks_each);
    std::vector<std::thread> appenders;
    for (int t = 0; t < threads; ++t) {
        appenders.emplace_back([&trace, t] {
            for (int i = 0; i < marks_each; ++i) {
                append_atomic(trace, static_cast<char>('A' + t));
            }
        });
    }
    // All appenders must be done before finish reads the buffer.
    for (std::thread& appender : appenders) {
        appender.join();
    }
    const std::string line = finished_line(trace);
    ASSERT_EQ(line.size(), static_cast<size_t>(threads * marks_each) + 1);
    for (int t = 0; t < threads; ++t) {
        // Each thread writes its own letter, so two threads sharing a slot would leave one letter
        // short of 50,000.
        EXPECT_EQ(std::count(line.begin(), line.end(), static_cast<char>('A' + t)), marks_each) << "thread " << t;
    }
}

TEST(TraceRecorder, AtomicAppendsBeyondTheEntriesStoreNothing)
{
    TraceRecorder trace = create_trace(3);
    std::vector<std::thread> appenders;
    for (int t = 0; t < 4; ++t) {
        appenders.emplace_back([&trace] {
            for (int i = 0; i < 1000; ++i) {
                append_atomic(trace, 'x');
            }
        });
    }
    for (std::thread& appender : appenders) {
        appender.join();
    }
    // 4,000 appends were tried on 3 slots; the line must follow the slots, not the attempts.
    EXPECT_EQ(finished_line(trace), "xxx\n");
}

TEST(TraceRecorder, RefusesASizeThatCannotBeHad)
{
    // Next to the maximum, adding a byte or two wraps around to 0, while 2^50 is computed without
    // trouble and must be refused by the allocation itself.
    for (std::uint64_t entries :
         {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max() - 1,
          std::uint64_t{1} << 62, std::uint64_t{1} << 50}) {
        const ProgramRun run = run_in_child([entries] { create_trace(entries); });
        EXPECT_EQ(run.out, "trace buffer allocation\n") << entries;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_status, 1);
    }
}

} // namespace
