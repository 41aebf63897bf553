// The echo device's overhead: how long after its five seconds a request is answered (median and
// maximum, for 1 request alone and for 50 at once), the manager's processor time while they wait,
// its resident memory per open while 1000 opens are held, and its resident memory once idle again
// after bursts of 50 writes at once. Starts its own echomgr; needs root and /dev/fuse.
//
//   echo_device_bench [path of echomgr]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_probe.h"

namespace {

using std::chrono::seconds;

constexpr double request_delay_seconds = 5.0;

// The processor time that the process has used so far, its ended threads' included, in seconds.
double processor_seconds(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis, from the state (field 3) on.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int number = 3; number < 14; ++number) {
        fields >> field;
    }
    double user_ticks = 0;
    double system_ticks = 0;
    fields >> user_ticks >> system_ticks;
    return (user_ticks + system_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Open the device n times; ends the benchmark when it cannot.
std::vector<int> open_device(int n)
{
    std::vector<int> descriptors;
    for (int i = 0; i < n; ++i) {
        const int descriptor = open(device_path, O_RDWR | O_CLOEXEC);
        if (descriptor < 0) {
            std::fprintf(stderr, "open %s: %s\n", device_path, std::strerror(errno));
            std::exit(1);
        }
        descriptors.push_back(descriptor);
    }
    return descriptors;
}

// What rounds of reads at once cost: the time beyond the delay of every answer, in ms, and the
// manager's share of one processor while the reads wait.
struct RoundCosts {
    std::vector<double> lateness;
    double waiting_share = 0;
};

// The window of each round in which the manager's processor time is taken: the reads have all
// arrived by its start, and none is answered before its end.
constexpr std::chrono::milliseconds window_start{1000};
constexpr std::chrono::milliseconds window_length{3000};

// Time a read on each open at once, in rounds, while the manager's processor time is taken.
RoundCosts round_costs(pid_t manager, int simultaneous, int rounds)
{
    RoundCosts costs;
    double used = 0;
    double watched = 0;
    const std::vector<int> descriptors = open_device(simultaneous);
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> taken(static_cast<size_t>(simultaneous));
        std::barrier start(simultaneous + 1);
        std::vector<std::thread> clients;
        for (int client = 0; client < simultaneous; ++client) {
            clients.emplace_back([&, client] {
                char reply[2048];
                start.arrive_and_wait();
                const double requested = seconds_now();
                if (read(descriptors[static_cast<size_t>(client)], reply, sizeof reply) < 0) {
                    std::fprintf(stderr, "read %s: %s\n", device_path, std::strerror(errno));
                }
                taken[static_cast<size_t>(client)] = seconds_now() - requested;
            });
        }
        start.arrive_and_wait();
        std::this_thread::sleep_for(window_start);
        const double used_before = processor_seconds(manager);
        const double watch_start = seconds_now();
        std::this_thread::sleep_for(window_length);
        used += processor_seconds(manager) - used_before;
        watched += seconds_now() - watch_start;
        for (std::thread& client : clients) {
            client.join();
        }
        for (double seconds : taken) {
            costs.lateness.push_back((seconds - request_delay_seconds) * 1e3);
        }
    }
    for (int descriptor : descriptors) {
        close(descriptor);
    }
    costs.waiting_share = used / watched;
    return costs;
}

// The number of the process's threads, or -1.
int thread_count(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

// The manager's resident memory in KiB once it is idle again after 50 writes of the size at once,
// each on an open of its own: idle when no more threads are left than its main thread and the
// pool's 6 idle ones, and a moment more for the last of the others to end.
long resident_after_burst(pid_t manager, size_t write_size)
{
    constexpr int writers = 50;
    constexpr int idle_threads = 1 + 6;
    const std::vector<int> descriptors = open_device(writers);
    const std::string text(write_size, 'x');
    std::barrier start(writers);
    {
        std::vector<std::jthread> clients;
        for (int descriptor : descriptors) {
            clients.emplace_back([&, descriptor] {
                start.arrive_and_wait();
                [[maybe_unused]] const ssize_t written = write(descriptor, text.data(), text.size());
            });
        }
    }
    for (int descriptor : descriptors) {
        close(descriptor);
    }
    wait_until([manager] { return thread_count(manager) <= idle_threads; }, seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return resident_kib(manager);
}

void report_costs(const char* what, RoundCosts costs)
{
    std::sort(costs.lateness.begin(), costs.lateness.end());
    std::printf("%s: answer - 5 s, median %.3f ms, maximum %.3f ms over %zu requests; manager's processor time "
                "while they wait %.2f %%\n",
                what, costs.lateness[costs.lateness.size() / 2], costs.lateness.back(), costs.lateness.size(),
                costs.waiting_share * 100);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string manager_path = argc > 1 ? argv[1] : ECHOMGR_PATH;
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
        std::printf("echo_device_bench: skipped, the echo device needs root and /dev/fuse\n");
        return 0;
    }
    if (device_path_exists()) {
        std::printf("echo_device_bench: %s exists already; end the manager that serves it\n", device_path);
        return 1;
    }
    // 1000 opens and the benchmark's own descriptors.
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    descriptors.rlim_cur = std::max<rlim_t>(descriptors.rlim_cur, std::min<rlim_t>(descriptors.rlim_max, 1100));
    setrlimit(RLIMIT_NOFILE, &descriptors);

    const pid_t manager = fork();
    if (manager == 0) {
        setpgid(0, 0);
        execl(manager_path.c_str(), manager_path.c_str(), static_cast<char*>(nullptr));
        std::perror("exec echomgr");
        _exit(127);
    }
    setpgid(manager, manager);
    if (!wait_until(device_served, seconds(10))) {
        std::printf("echo_device_bench: the manager did not mount %s\n", device_path);
        kill(-manager, SIGKILL);
        return 1;
    }
    const long at_start = resident_kib(manager);

    report_costs("1 request alone", round_costs(manager, 1, 10));
    report_costs("50 requests at once", round_costs(manager, 50, 4));

    const long before = resident_kib(manager);
    const std::vector<int> held = open_device(1000);
    const long after = resident_kib(manager);
    std::printf("manager's resident memory: %ld KiB, with 1000 opens held %ld KiB: %.2f KiB per open\n", before, after,
                static_cast<double>(after - before) / 1000.0);
    for (int descriptor : held) {
        close(descriptor);
    }

    // The writes of 1 MiB are refused as larger than the echo buffer; those of 6 bytes are stored.
    const long after_large = resident_after_burst(manager, 1 << 20);
    const long after_more_large = resident_after_burst(manager, 1 << 20);
    const long after_small = resident_after_burst(manager, 6);
    std::printf("manager's resident memory at its start: %ld KiB; idle again after 50 writes of 1 MiB at once %ld KiB, "
                "after 50 more %ld KiB, after 50 writes of 6 bytes %ld KiB\n",
                at_start, after_large, after_more_large, after_small);

    kill(-manager, SIGTERM);
    waitpid(manager, nullptr, 0);
    wait_until([] { return !device_path_exists(); }, seconds(10));
    return 0;
}
