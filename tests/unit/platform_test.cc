/*
 * Runs the wrappers over delays, numbered threads, processor placement, atomic addition and thread
 * priority for real and compares what the running thread or process observes. A started thread
 * writes into a slot the test owns, and the slot is read only after a join. Settings that would
 * outlast a test, such as placement or lowered rights, are made in a child judged by its output
 * and exit status. Thread numbers are shared by the process, so apart from the main thread's 1
 * they are compared with one another.
 */
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "atomic_add.h"
#include "delay.h"
#include "priority.h"
#include "processor_placement.h"
#include "program_run.h"
#include "thread_start.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast truncates, so rounding can only make a delay look shorter: 1999.9 microseconds read as
// 1999 and would fail a check for 2 ms.
std::chrono::microseconds elapsed_since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

TEST(Delay, NeverReturnsEarly)
{
    // 1500 exceeds one second: as a timespec it is 1 s and 500,000,000 ns, because the nanosecond
    // field must stay below 1,000,000,000.
    for (unsigned milliseconds : {0u, 1u, 2u, 7u, 1500u}) {
        const auto start = Clock::now();
        delay(milliseconds);
        EXPECT_GE(elapsed_since(start), std::chrono::milliseconds(milliseconds)) << milliseconds << " ms";
    }
}

// An empty handler is needed because SIGUSR2's default action ends the process, while an ignored
// signal would not interrupt the sleep.
void ignore_signal(int) {}

TEST(Delay, NeverReturnsEarlyWhenSignalsInterruptIt)
{
    struct sigaction action {};
    action.sa_handler = ignore_signal; // no SA_RESTART: the sleep really is interrupted
    struct sigaction previous;
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);

    // Only done is polled across threads, so only it is atomic. slept is a plain variable, read
    // after join() has made the sleeper's write visible.
    std::atomic<bool> done{false};
    std::chrono::microseconds slept{};
    std::thread sleeper([&] {
        const auto start = Clock::now();
        delay(200);
        slept = elapsed_since(start);
        done = true;
    });
    const pthread_t target = sleeper.native_handle();
    int interruptions = 0;
    while (!done) {
        // Aimed at the sleeper alone, not at the process. The handle stays valid even if the
        // sleeper has just returned, because it has not been joined yet.
        pthread_kill(target, SIGUSR2);
        ++interruptions;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sleeper.join();
    // Restored only after the join: with the default action back in place, a signal still on its
    // way to the sleeper would end the whole test program.
    sigaction(SIGUSR2, &previous, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(200)) << interruptions << " signals sent";
    // Guards against an empty success: at one signal per 5 ms about 40 fit into 200 ms, so more
    // than 5 is a loose bound even on a busy machine.
    EXPECT_GT(interruptions, 5);
}

TEST(Delay, IsACancellationPoint)
{
    NumberedThread sleeper;
    ASSERT_EQ(start_numbered_thread(
                  sleeper,
                  [](void*) -> void* {
                      delay(60'000);
                      return nullptr;
                  },
                  nullptr),
              0);
    // Gives the thread time to enter delay(). A request that comes earlier is not lost, since
    // deferred cancellation stays pending until the next cancellation point.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(pthread_cancel(sleeper.handle), 0);
    void* result = nullptr;
    // Were delay() no cancellation point, this join would last the full minute and yield nullptr
    // instead of PTHREAD_CANCELED.
    ASSERT_EQ(pthread_join(sleeper.handle, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
}

TEST(ThreadNumbers, MainIsOneAndStartedThreadsCountUpInCreationOrder)
{
    EXPECT_EQ(own_thread_number(), 1);

    constexpr int count = 5;
    NumberedThread threads[count];
    int seen[count] = {};
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(start_numbered_thread(
                      threads[i],
                      [](void* slot) -> void* {
                          *static_cast<int*>(slot) = own_thread_number();
                          return nullptr;
                      },
                      &seen[i]),
                  0);
    }
    for (NumberedThread& thread : threads) {
        pthread_join(thread.handle, nullptr);
    }
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(seen[i], threads[i].number) << "thread " << i;
        // Earlier tests in the same process may have used up numbers, so the first one here is
        // known only to be above 1; those after it must follow without a gap.
        EXPECT_GT(threads[i].number, 1);
        if (i > 0) {
            EXPECT_EQ(threads[i].number, threads[i - 1].number + 1);
        }
    }
}

TEST(ThreadNumbers, AThreadStartedByAThreadGetsTheNextNumber)
{
    struct Nested {
        NumberedThread inner;
        int inner_seen = 0;
    } nested;
    NumberedThread outer;
    ASSERT_EQ(start_numbered_thread(
                  outer,
                  [](void* record) -> void* {
                      auto* nested = static_cast<Nested*>(record);
                      start_numbered_thread(
                          nested->inner,
                          [](void* slot) -> void* {
                              *static_cast<int*>(slot) = own_thread_number();
                              return nullptr;
                          },
                          &nested->inner_seen);
                      // The inner thread is joined before the outer one returns, so joining the
                      // outer thread is enough to make both fields of nested readable.
                      pthread_join(nested->inner.handle, nullptr);
                      return nullptr;
                  },
                  &nested),
              0);
    pthread_join(outer.handle, nullptr);
    EXPECT_EQ(nested.inner.number, outer.number + 1);
    EXPECT_EQ(nested.inner_seen, nested.inner.number);
}

// The processors a thread may run on, ascending.
std::vector<int> own_thread_processors()
{
    std::vector<int> processors;
    cpu_set_t mask;
    pthread_getaffinity_np(pthread_self(), sizeof mask, &mask);
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &mask)) {
            processors.push_back(processor);
        }
    }
    return processors;
}

// The k-th thread started runs on the k-th processor of the mask, wrapping around, from its first
// instruction on; the main thread keeps its mask.
TEST(ProcessorPlacement, BindsStartedThreadsInTurnAndWrapsAround)
{
    const ProgramRun run = run_in_child([] {
        const std::vector<int> processors = allowed_processors();
        enable_processor_placement(processors);
        // Two full rounds and one more: with 4 processors 9 threads start, and the last, k = 8, is
        // back on the processor at index 0.
        const size_t count = 2 * processors.size() + 1;
        std::vector<NumberedThread> threads(count);
        // Sized before the first start, because the threads hold pointers to its elements and a
        // reallocation would leave them dangling.
        std::vector<std::vector<int>> seen(count);
        for (size_t k = 0; k < count; ++k) {
            start_numbered_thread(
                threads[k],
                [](void* slot) -> void* {
                    *static_cast<std::vector<int>*>(slot) = own_thread_processors();
                    return nullptr;
                },
                &seen[k]);
        }
        int wrong = 0;
        for (size_t k = 0; k < count; ++k) {
            pthread_join(threads[k].handle, nullptr);
            wrong += seen[k] != std::vector<int>{processors[k % processors.size()]};
        }
        wrong += own_thread_processors() != processors;
        std::printf("%d wrong of %zu\n", wrong, count + 1);
    });
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Eight characters include the space after "wrong", so a count such as 10 cannot pass as 0.
    EXPECT_EQ(run.out.substr(0, 8), "0 wrong ") << run.out;
}

// No program can be given an offline processor through taskset, so the failure is shown here.
TEST(ProcessorPlacement, ABindingThatFailsEndsTheRunWithSetAffinity)
{
    const ProgramRun run = run_in_child([] {
        // The highest number a cpu_set_t can hold; the test relies on the machine having no such
        // processor, which makes the kernel answer EINVAL.
        enable_processor_placement({CPU_SETSIZE - 1});
        NumberedThread thread;
        start_numbered_thread(
            thread, [](void*) -> void* { return nullptr; }, nullptr);
        pthread_join(thread.handle, nullptr);
        std::printf("the thread ran\n");
    });
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "set affinity: Invalid argument\n");
    EXPECT_EQ(run.exit_status, 1);
}

TEST(AtomicAddValue, ReturnsTheOldValueAndLosesNoAddition)
{
    std::uint32_t word = 41;
    EXPECT_EQ(atomic_add_value(&word, 1), 41u);
    EXPECT_EQ(word, 42u);

    constexpr int threads = 8;
    constexpr int adds_each = 100'000;
    word = 0;
    std::vector<std::vector<std::uint32_t>> olds(threads);
    std::vector<std::thread> adders;
    for (int t = 0; t < threads; ++t) {
        adders.emplace_back([&, t] {
            for (int i = 0; i < adds_each; ++i) {
                olds[t].push_back(atomic_add_value(&word, 1));
            }
        });
    }
    for (std::thread& adder : adders) {
        adder.join();
    }
    EXPECT_EQ(word, std::uint32_t{threads * adds_each});
    // Every old value is handed out exactly once.
    std::vector<bool> handed(threads * adds_each, false);
    for (const auto& part : olds) {
        for (std::uint32_t old : part) {
            // Counting starts at 0, so the 800,000 old values lie below 800,000 and are valid
            // indices. Two threads that both read 5 before adding would hand out 5 twice and stop
            // here.
            ASSERT_FALSE(handed[old]) << old;
            handed[old] = true;
        }
    }
}

TEST(Priority, DefaultPolicyReadsZero)
{
    std::thread([] { EXPECT_EQ(getprio(), 0); }).join();
}

TEST(Priority, SetPriorityIsReadBack)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "setting a real-time priority needs root";
    }
    // A thread of its own keeps the real-time policy away from the test runner's thread. A failed
    // ASSERT leaves only this lambda.
    std::thread([] {
        ASSERT_EQ(setprio(7), 0) << std::strerror(errno);
        EXPECT_EQ(getprio(), 7);
        ASSERT_EQ(setprio(0), 0);
        EXPECT_EQ(getprio(), 0);
    }).join();
}

TEST(Priority, RefusedWithoutTheRight)
{
    const ProgramRun run = run_in_child([] {
        // An unprivileged user without a real-time limit may not choose SCHED_RR.
        const rlimit no_realtime{0, 0};
        setrlimit(RLIMIT_RTPRIO, &no_realtime);
        if (geteuid() == 0 && setuid(65534) != 0) {
            // Status 2 tells a failure to give up root apart from setprio() returning the wrong
            // result, which gives 1.
            _exit(2);
        }
        const int result = setprio(1);
        _exit(result == -1 && errno == EPERM ? 0 : 1);
    });
    EXPECT_EQ(run.exit_status, 0);
}

TEST(Priority, NegativePriorityIsInvalid)
{
    // Cleared first, so that an EINVAL left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(setprio(-1), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
