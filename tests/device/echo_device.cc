/*
 * Starts an echo manager as a child process of the test, times client calls on its device, and
 * clears away what is left. SetUp marks the fixture active once its checks pass; start_manager
 * then forks, executes the manager and polls until it serves the path. Ending it goes through
 * reap_manager, which sets manager back to -1 and collects the output from two memory files.
 * TearDown does the same for a manager still running, then waits for the path and the adopted
 * watchdogs to go. Thread and child counts come from /proc.
 */
#include "echo_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr std::chrono::seconds start_limit{10};
// Bounds each waiting step by itself: TearDown with a hanging manager can spend it four times
// (reaping, the path twice, the watchdogs), about a minute.
constexpr std::chrono::seconds end_limit{15};

// The manager writes through duplicates of these descriptors, which share one file position. pread
// takes its own offset, so reading while the manager runs does not move the place of its next
// write.
std::string read_whole_file(int descriptor)
{
    std::string text;
    char chunk[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, chunk, sizeof chunk, offset);
        if (got <= 0) {
            return text;
        }
        text.append(chunk, static_cast<size_t>(got));
        offset += got;
    }
}

// Threads of a process with the syscall each is blocked in (-1 when running).
std::vector<long> thread_syscalls(pid_t process)
{
    std::vector<long> syscalls;
    const std::string task_directory = "/proc/" + std::to_string(process) + "/task";
    DIR* const tasks = opendir(task_directory.c_str());
    if (tasks == nullptr) {
        return syscalls;
    }
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        std::ifstream syscall_file(task_directory + "/" + task->d_name + "/syscall");
        std::string first;
        syscall_file >> first;
        // A thread that ended after readdir named it leaves the string empty and counts as -1,
        // like a running one.
        syscalls.push_back(first.empty() || first == "running" ? -1 : std::stol(first));
    }
    closedir(tasks);
    return syscalls;
}

// The processes whose parent is the given one.
std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* const processes = opendir("/proc");
    while (const dirent* entry = readdir(processes)) {
        // atoi gives 0 for names that are not numbers, such as "self" or "..", and the check below
        // drops them.
        const pid_t process = static_cast<pid_t>(std::atoi(entry->d_name));
        if (process <= 0) {
            continue;
        }
        std::ifstream status("/proc/" + std::to_string(process) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            // For "PPid:\t42" the text after the fifth character is "\t42"; stol skips the tab and
            // gives 42. A process that has ended meanwhile yields no lines and is left out.
            if (line.rfind("PPid:", 0) == 0 && std::stol(line.substr(5)) == parent) {
                children.push_back(process);
            }
        }
    }
    closedir(processes);
    return children;
}

// Kill and reap whatever child of this process is still running (a watchdog that never ended).
int kill_remaining_children()
{
    const std::vector<pid_t> remaining = children_of(getpid());
    for (pid_t process : remaining) {
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
    return static_cast<int>(remaining.size());
}

} // namespace

bool EchoDeviceTest::manager_exited()
{
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when the manager is still running; si_pid then stays 0,
    // so comparing it is what tells the two cases apart.
    return waitid(P_PID, static_cast<id_t>(manager), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == manager;
}

int open_device(int flags)
{
    const int descriptor = open(device_path, O_RDWR | O_CLOEXEC | flags);
    // A failed open is recorded without stopping the test, so the caller still gets the negative
    // descriptor.
    EXPECT_GE(descriptor, 0) << "open " << device_path << ": " << std::strerror(errno);
    return descriptor;
}

Answer timed_read(int descriptor, size_t asked)
{
    Answer answer;
    std::string buffer(asked, '\0');
    const double start = seconds_now();
    answer.result = read(descriptor, buffer.data(), asked);
    // errno is saved before the clock is read again, since a later call may change it.
    answer.error = answer.result < 0 ? errno : 0;
    answer.seconds = seconds_now() - start;
    if (answer.result > 0) {
        answer.data = buffer.substr(0, static_cast<size_t>(answer.result));
    }
    return answer;
}

Answer timed_write(int descriptor, const std::string& bytes)
{
    Answer answer;
    const double start = seconds_now();
    answer.result = write(descriptor, bytes.data(), bytes.size());
    answer.error = answer.result < 0 ? errno : 0;
    answer.seconds = seconds_now() - start;
    return answer;
}

void EchoDeviceTest::SetUp()
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "the echo device needs root to create and mount /dev/wmng";
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "the echo device needs /dev/fuse (FUSE in the kernel)";
    }
    ASSERT_FALSE(device_path_exists()) << device_path << " exists already: end the echomgr that serves it, or clear "
                                       << "a leftover with 'umount -l /dev/wmng; rm /dev/wmng'";
    // Watchdogs of ended managers become this process's children, so TearDown can wait for them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Set last: after a skip or a failed check above, TearDown returns at once and leaves a device
    // path it does not own alone.
    active = true;
}

void EchoDeviceTest::TearDown()
{
    if (!active) {
        return;
    }
    // manager is -1 when none was started or it has been reaped; negated for kill, that would
    // address process 1.
    if (manager > 0) {
        end_manager(SIGKILL);
    }
    if (!wait_until([] { return !device_path_exists(); }, end_limit)) {
        ADD_FAILURE() << device_path << " outlived its manager; cleared by hand";
        // Mounts can lie on top of each other, so they are detached one by one; a failing umount2
        // ends the loop instead of repeating forever.
        while (mounts_on_device_path() > 0 && umount2(device_path, MNT_DETACH) == 0) {
        }
        unlink(device_path);
    }
    const bool watchdogs_ended = wait_until(
        [] {
            pid_t reaped;
            // Reaps all children that have ended. A result of 0 means some still run, so the wait
            // goes on; ECHILD means none are left.
            while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
            }
            return reaped < 0 && errno == ECHILD;
        },
        end_limit);
    if (!watchdogs_ended) {
        ADD_FAILURE() << kill_remaining_children() << " watchdog(s) outlived their manager";
    }
    // Files go before directories, because rmdir removes a directory only when it is empty.
    for (const std::string& entry : dev_entries) {
        unlink(entry.c_str());
    }
    for (const std::string& directory : dev_directories) {
        rmdir(directory.c_str());
    }
}

void EchoDeviceTest::start_manager(const std::function<void()>& before_exec)
{
    ASSERT_EQ(manager, -1) << "one manager at a time";
    if (out_file < 0) {
        out_file = memfd_create("echomgr-out", MFD_CLOEXEC);
        err_file = memfd_create("echomgr-err", MFD_CLOEXEC);
    }
    ftruncate(out_file, 0);
    ftruncate(err_file, 0);
    const std::string path = program_path("echomgr");
    const pid_t parent = getpid();
    manager = fork();
    ASSERT_GE(manager, 0);
    if (manager == 0) {
        setpgid(0, 0);
        // A test process killed by its timeout takes its manager along; the watchdog then cleans up.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test process ended before prctl took effect, no death signal would come; the
        // changed parent ID reveals that case.
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(out_file, STDOUT_FILENO);
        dup2(err_file, STDERR_FILENO);
        // Runs before before_exec, so descriptors that the callback opens reach the manager, while
        // those inherited from the test do not.
        close_range(3, ~0U, 0);
        if (before_exec) {
            before_exec();
        }
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first, before end_manager
    // signals it.
    setpgid(manager, manager);
    // An early exit also ends the wait, so a manager that fails to start is reported without using
    // up the ten seconds; hence device_served is asked again below.
    const bool served = wait_until([this] { return device_served() || manager_exited(); }, start_limit);
    ASSERT_TRUE(served && device_served())
        << "the manager did not mount " << device_path << "; stderr: " << read_whole_file(err_file);
}

ManagerEnd EchoDeviceTest::end_manager(int signal_number)
{
    kill(-manager, signal_number);
    return wait_for_manager_end();
}

ManagerEnd EchoDeviceTest::wait_for_manager_end()
{
    // Reaped first, and the path checked with EXPECT, so the caller gets the exit status and
    // output even when the path stays.
    const ManagerEnd end = reap_manager();
    EXPECT_TRUE(wait_until([] { return !device_path_exists(); }, end_limit))
        << device_path << " still exists after the manager's end";
    return end;
}

ManagerEnd EchoDeviceTest::reap_manager()
{
    ManagerEnd end;
    int status = 0;
    const bool ended = wait_until([&] { return waitpid(manager, &status, WNOHANG) == manager; }, end_limit);
    if (!ended) {
        ADD_FAILURE() << "the manager did not end";
        kill(-manager, SIGKILL);
        // Blocks until the killed manager is reaped, so status is filled in before it is decoded
        // below.
        waitpid(manager, &status, 0);
    }
    // Lets start_manager run again in the same test and tells TearDown that nothing is left to
    // kill.
    manager = -1;
    // An exit with status 1 gives exit_status 1 and end_signal 0; an end by SIGKILL gives -1 and
    // 9.
    if (WIFEXITED(status)) {
        end.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.end_signal = WTERMSIG(status);
    }
    end.out = read_whole_file(out_file);
    end.err = read_whole_file(err_file);
    return end;
}

std::string EchoDeviceTest::manager_stderr()
{
    return read_whole_file(err_file);
}

pid_t EchoDeviceTest::manager_watchdog()
{
    const std::vector<pid_t> children = children_of(manager);
    // No child and several children both give -1, so a caller cannot tell them apart.
    return children.size() == 1 ? children[0] : -1;
}

int EchoDeviceTest::manager_threads()
{
    return static_cast<int>(thread_syscalls(manager).size());
}

int EchoDeviceTest::manager_threads_receiving()
{
    int receiving = 0;
    for (long syscall_number : thread_syscalls(manager)) {
        // The comparison adds 1 or 0; the -1 of a running thread matches no syscall number.
        receiving += syscall_number == SYS_read;
    }
    return receiving;
}

void EchoDeviceTest::create_dev_entry(const std::string& name, bool directory)
{
    const std::string path = "/dev/" + name;
    if (directory) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path << ": " << std::strerror(errno);
        dev_directories.push_back(path);
    } else {
        // O_EXCL makes an existing file fail the test instead of being adopted and later deleted.
        // The path is noted for TearDown only after its creation succeeded.
        const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(descriptor, 0) << path << ": " << std::strerror(errno);
        close(descriptor);
        dev_entries.push_back(path);
    }
}
