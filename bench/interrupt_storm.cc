// An interrupt storm on one processor for bench/explain_targets.sh, with no task of its own running
// there: a cpu-clock perf event bound to that processor samples at RATE per second. Its hrtimer lives
// on that processor and re-arms itself in the interrupt (no signal, no task woken), and without a
// ring buffer every sample is dropped. This process only sleeps, until SIGTERM, SIGINT or its time
// limit. Root (or perf_event_paranoid ≤ 0) only.
//
//   build/bench/bench/interrupt_storm 3 20000 60
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The shortest period the kernel gives a cpu-clock event is 10 µs.
constexpr int highest_rate = 100'000;
constexpr int longest_life_seconds = 3600;

void ignore_stop(int) {}

[[noreturn]] void fail(const char* step, int error)
{
    std::fprintf(stderr, "interrupt_storm: %s: %s\n", step, std::strerror(error));
    std::exit(1);
}

int bounded_number(const char* text, int low, int high, const char* what)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "interrupt_storm: %s must be %d to %d\n", what, low, high);
        std::exit(2);
    }
    return static_cast<int>(value);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: interrupt_storm CPU RATE SECONDS\n");
        return 2;
    }
    const int cpu = bounded_number(argv[1], 0, 4095, "CPU");
    const int rate = bounded_number(argv[2], 1, highest_rate, "RATE");
    const int seconds = bounded_number(argv[3], 1, longest_life_seconds, "SECONDS");

    struct sigaction stop {};
    stop.sa_handler = ignore_stop; // no SA_RESTART: the sleep returns at once
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    perf_event_attr timer{};
    timer.size = sizeof timer;
    timer.type = PERF_TYPE_SOFTWARE;
    timer.config = PERF_COUNT_SW_CPU_CLOCK;
    timer.sample_period = 1'000'000'000ULL / static_cast<unsigned>(rate);
    // Any process on that processor, this one's included: the timer fires whatever runs there.
    const long event = syscall(SYS_perf_event_open, &timer, -1, cpu, -1, 0UL);
    if (event < 0) {
        fail("perf_event_open cpu-clock", errno);
    }
    std::printf("interrupt_storm pid %d: %d timer interrupts per second on cpu %d for at most %d s\n",
                static_cast<int>(getpid()), rate, cpu, seconds);
    std::fflush(stdout);

    const timespec life{seconds, 0};
    nanosleep(&life, nullptr);
    close(static_cast<int>(event));
    return 0;
}
