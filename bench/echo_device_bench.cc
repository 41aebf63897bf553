// The echo device's overhead: how long after its five seconds a request is answered (median and
// maximum, for 1 request alone and for 50 at once), and the manager's resident memory per open
// while 1000 opens are held. Starts its own echomgr; needs root and /dev/fuse.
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
#include <string>
#include <thread>
#include <vector>

#include "device_probe.h"

namespace {

using std::chrono::seconds;

constexpr double request_delay_seconds = 5.0;

// The process's resident memory in KiB.
long resident_kib(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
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

// Time a read on each open at once, in rounds; the time beyond the delay of every answer, in ms.
std::vector<double> answer_lateness(int simultaneous, int rounds)
{
    std::vector<double> lateness;
    const std::vector<int> descriptors = open_device(simultaneous);
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> taken(static_cast<size_t>(simultaneous));
        std::barrier start(simultaneous);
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
        for (std::thread& client : clients) {
            client.join();
        }
        for (double seconds : taken) {
            lateness.push_back((seconds - request_delay_seconds) * 1e3);
        }
    }
    for (int descriptor : descriptors) {
        close(descriptor);
    }
    return lateness;
}

void report_lateness(const char* what, std::vector<double> lateness)
{
    std::sort(lateness.begin(), lateness.end());
    std::printf("%s: answer - 5 s, median %.3f ms, maximum %.3f ms over %zu requests\n", what,
                lateness[lateness.size() / 2], lateness.back(), lateness.size());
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

    report_lateness("1 request alone", answer_lateness(1, 10));
    report_lateness("50 requests at once", answer_lateness(50, 4));

    const long before = resident_kib(manager);
    const std::vector<int> held = open_device(1000);
    const long after = resident_kib(manager);
    std::printf("manager's resident memory: %ld KiB, with 1000 opens held %ld KiB: %.2f KiB per open\n", before, after,
                static_cast<double>(after - before) / 1000.0);
    for (int descriptor : held) {
        close(descriptor);
    }

    kill(-manager, SIGTERM);
    waitpid(manager, nullptr, 0);
    wait_until([] { return !device_path_exists(); }, seconds(10));
    return 0;
}
