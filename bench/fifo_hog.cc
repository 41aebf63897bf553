// A known preempter for bench/explain_targets.sh: pinned to one processor at SCHED_FIFO, it busy-runs
// for 1 ms every 50 ms (absolute deadlines), named "rtsuite-hog", and ends by itself after a time
// limit, so that it can never stay behind. On SIGTERM or SIGINT, or at the limit, it prints how long
// each burst lasted and how far apart they began, by its own clock. Root (or CAP_SYS_NICE) only.
//
//   build/bench/bench/fifo_hog 3 60 [PRIORITY]
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* hog_name = "rtsuite-hog";
constexpr std::int64_t busy_ns = 1'000'000;
constexpr std::int64_t period_ns = 50'000'000;
constexpr int default_priority = 50;
constexpr int longest_life_seconds = 3600;

volatile sig_atomic_t stop_asked = 0;

void ask_stop(int)
{
    stop_asked = 1;
}

[[noreturn]] void fail(const char* step, int error)
{
    std::fprintf(stderr, "fifo_hog: %s: %s\n", step, std::strerror(error));
    std::exit(1);
}

std::int64_t now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

timespec to_timespec(std::int64_t ns)
{
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// A whole number within [low, high] from text, or exit with usage.
int bounded_number(const char* text, int low, int high, const char* what)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "fifo_hog: %s must be %d to %d\n", what, low, high);
        std::exit(2);
    }
    return static_cast<int>(value);
}

double median_us(std::vector<std::int64_t> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[values.size() / 2]) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: fifo_hog CPU SECONDS [PRIORITY]\n");
        return 2;
    }
    const int cpu = bounded_number(argv[1], 0, CPU_SETSIZE - 1, "CPU");
    const int seconds = bounded_number(argv[2], 1, longest_life_seconds, "SECONDS");
    const int priority = argc == 4 ? bounded_number(argv[3], 1, 99, "PRIORITY") : default_priority;

    struct sigaction stop {};
    stop.sa_handler = ask_stop; // no SA_RESTART: the sleep returns at once
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    if (prctl(PR_SET_NAME, hog_name) != 0) {
        fail("set name", errno);
    }
    cpu_set_t one{};
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        fail("set affinity", errno);
    }
    // Bursts recorded without allocating once they have begun.
    const std::size_t most_bursts = static_cast<std::size_t>(seconds) * (1'000'000'000 / period_ns) + 1;
    std::vector<std::int64_t> busy(most_bursts);
    std::vector<std::int64_t> began(most_bursts);
    const sched_param fifo{priority};
    if (sched_setscheduler(0, SCHED_FIFO, &fifo) != 0) {
        fail("set SCHED_FIFO", errno);
    }
    std::printf("%s pid %d on cpu %d, SCHED_FIFO %d, %lld us every %lld us for at most %d s\n", hog_name,
                static_cast<int>(getpid()), cpu, priority, static_cast<long long>(busy_ns / 1000),
                static_cast<long long>(period_ns / 1000), seconds);
    std::fflush(stdout);

    std::size_t bursts = 0;
    std::int64_t deadline = now_ns() + period_ns;
    while (!stop_asked && bursts < most_bursts) {
        const timespec wake = to_timespec(deadline);
        const int slept = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        if (slept == EINTR) {
            continue;
        }
        if (slept != 0) {
            fail("sleep", slept);
        }
        // Busy from when it woke, so that a late wake-up never lengthens the burst.
        const std::int64_t start = now_ns();
        std::int64_t now = start;
        while (now - start < busy_ns) {
            now = now_ns();
        }
        began[bursts] = start;
        busy[bursts] = now - start;
        ++bursts;
        deadline += period_ns;
    }

    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < bursts; ++i) {
        gaps.push_back(began[i] - began[i - 1]);
    }
    busy.resize(bursts);
    std::fprintf(stderr, "%s: %zu bursts, median busy %.1f us (longest %.1f us), median period %.1f us\n", hog_name,
                 bursts, median_us(busy), bursts ? *std::max_element(busy.begin(), busy.end()) / 1000.0 : 0.0,
                 median_us(gaps));
    return 0;
}
