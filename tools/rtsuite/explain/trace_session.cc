#include "trace_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include "cycle_counter.h"

namespace {

constexpr std::string_view instance_prefix = "rtsuite-";

// Holds, while tracefs is mounted by a session, the pid of the process that mounted it; flocked
// around mounting, making and removing instances and unmounting, so that no session unmounts
// tracefs under another's instance.
constexpr const char* mount_record_path = "/run/rtsuite-tracefs.lock";

// The per-processor buffer of the processors a recording leaves out, in KiB: the least the kernel gives.
constexpr std::uint64_t unused_buffer_kb = 4;

// This process's instance and how it is removed, for remove_trace_instance_now: written before the
// instance exists and cleared after it is gone, so that a signal handler reads only finished values.
char active_instance[512];
char active_tracing_on[576];
int (*active_removal)(const char* path) = nullptr;
volatile sig_atomic_t instance_active = 0;

bool process_lives(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// The names in a directory; throws TraceError.
std::vector<std::string> directory_names(const std::string& path)
{
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) {
        throw TraceError("cannot list " + path + ": " + std::strerror(errno));
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(directory);
    return names;
}

// The pid in an instance name "rtsuite-<pid>-<random>", or none.
std::optional<pid_t> instance_owner(std::string_view name)
{
    if (!name.starts_with(instance_prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(instance_prefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() || *end != '-' || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

std::string instances_path(const std::string& root)
{
    return root + "/instances";
}

// The mount record, open for as long as the object lives and locked from its start until unlock().
class MountRecord {
public:
    MountRecord() : fd_(open(mount_record_path, O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (fd_ < 0) {
            throw TraceError(std::string("cannot open ") + mount_record_path + ": " + std::strerror(errno));
        }
        try {
            lock();
        } catch (const TraceError&) {
            close(fd_);
            throw;
        }
    }
    ~MountRecord() { close(fd_); }
    MountRecord(const MountRecord&) = delete;
    MountRecord& operator=(const MountRecord&) = delete;

    // Wait for the record and hold it; holding it already is no error.
    void lock()
    {
        if (flock(fd_, LOCK_EX) != 0) {
            throw TraceError(std::string("cannot lock ") + mount_record_path + ": " + std::strerror(errno));
        }
    }

    void unlock() { flock(fd_, LOCK_UN); }

    // The pid of the session's process that mounted tracefs, or none.
    std::optional<pid_t> mounter() const
    {
        char text[32] = {};
        const ssize_t length = pread(fd_, text, sizeof text - 1, 0);
        pid_t pid = 0;
        if (length <= 0 || std::from_chars(text, text + length, pid).ec != std::errc() || pid <= 0) {
            return std::nullopt;
        }
        return pid;
    }

    // Record pid as the mounter, or nobody.
    void record(std::optional<pid_t> pid)
    {
        const std::string text = pid ? std::to_string(*pid) + "\n" : "";
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            throw TraceError(std::string("cannot write ") + mount_record_path + ": " + std::strerror(errno));
        }
    }

private:
    int fd_;
};

// tracefs mounted, by this process if nobody had; a mount of a session whose process has died is
// taken over, so that this one unmounts it.
void ensure_tracefs(MountRecord& record)
{
    if (!is_tracefs(tracefs_path)) {
        if (!kernel_has_tracefs()) {
            throw TraceError("this kernel has no tracefs");
        }
        mount_tracefs();
        record.record(getpid());
    } else if (const auto mounter = record.mounter(); mounter && !process_lives(*mounter)) {
        record.record(getpid());
    }
}

// Unmount tracefs where this process mounted it and no instance is left, anyone's.
void release_tracefs(MountRecord& record)
{
    if (record.mounter() == getpid() && directory_names(instances_path(tracefs_path)).empty() && unmount_tracefs()) {
        record.record(std::nullopt);
    }
}

// Remove the instance at path with removal: tracing off first, so that removing it never waits on
// a writer.
bool remove_instance(int (*removal)(const char* path), const char* path, const char* tracing_on)
{
    const int fd = open(tracing_on, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, "0", 1);
        close(fd);
    }
    return removal(path) == 0 || errno == ENOENT;
}

// Instances of sessions whose processes no longer live.
void remove_leftovers(const TraceRoot& root)
{
    for (const std::string& name : directory_names(instances_path(root.path))) {
        const std::optional<pid_t> owner = instance_owner(name);
        if (owner && !process_lives(*owner)) {
            const std::string path = instances_path(root.path) + "/" + name;
            if (!remove_instance(root.remove_instance_directory, path.c_str(), (path + "/tracing_on").c_str())) {
                throw TraceError("cannot remove the leftover trace instance " + path + ": " + std::strerror(errno));
            }
        }
    }
}

// Refuse what the kernel lacks, before anything is made: the clock and each event.
void check_kernel(const std::string& root, const std::vector<std::string>& events)
{
    if (read_trace_file(root + "/trace_clock").find("x86-tsc") == std::string::npos) {
        throw TraceError("this kernel's tracing has no x86-tsc clock, so its timestamps are not the programs' counter");
    }
    for (const std::string& event : events) {
        const size_t colon = event.find(':');
        const std::string enable =
            root + "/events/" + event.substr(0, colon) + "/" + event.substr(colon + 1) + "/enable";
        if (colon == std::string::npos || access(enable.c_str(), W_OK) != 0) {
            throw TraceError("this kernel has no trace event " + event);
        }
    }
}

// The tracing_cpumask text of cpus: hexadecimal words of 32 processors, highest first, comma-separated.
std::string cpu_mask(const std::vector<int>& cpus)
{
    int highest = 0;
    for (const int cpu : cpus) {
        highest = std::max(highest, cpu);
    }
    std::vector<std::uint32_t> words(static_cast<size_t>(highest / 32 + 1), 0);
    for (const int cpu : cpus) {
        words[static_cast<size_t>(cpu / 32)] |= std::uint32_t{1} << (cpu % 32);
    }
    std::string mask;
    for (size_t word = words.size(); word > 0; --word) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%08x", mask.empty() ? "" : ",", words[word - 1]);
        mask += text;
    }
    return mask;
}

// The number after "overrun: " in a per_cpu stats file, or 0.
std::uint64_t overrun_of(const std::string& stats)
{
    constexpr std::string_view label = "overrun: ";
    size_t at = 0;
    while ((at = stats.find(label, at)) != std::string::npos && at > 0 && stats[at - 1] != '\n') {
        ++at; // "commit overrun: " is another count
    }
    std::uint64_t overrun = 0;
    if (at != std::string::npos) {
        const char* begin = stats.data() + at + label.size();
        std::from_chars(begin, stats.data() + stats.size(), overrun);
    }
    return overrun;
}

// Run code on cpu, restoring the calling thread's processors after it.
template <typename Code>
void on_processor(int cpu, Code code)
{
    cpu_set_t saved;
    if (const int error = pthread_getaffinity_np(pthread_self(), sizeof saved, &saved); error != 0) {
        throw TraceError(std::string("cannot read this thread's processors: ") + std::strerror(error));
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (const int error = pthread_setaffinity_np(pthread_self(), sizeof one, &one); error != 0) {
        throw TraceError("cannot move to processor " + std::to_string(cpu) +
                         " to write the marker: " + std::strerror(error));
    }
    try {
        code();
    } catch (...) {
        pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
        throw;
    }
    pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
}

} // namespace

// tracefs mounted at tracefs_path for one session, by this process if nobody had; at the claim's
// end unmounted again where this process mounted it and no instance is left. The mount record
// stays locked from the claim until unlock(), so that the session's instance is made before anyone
// else may unmount, and is locked again at the end.
class TracefsClaim {
public:
    TracefsClaim() { ensure_tracefs(record_); }
    ~TracefsClaim()
    {
        try {
            record_.lock();
            release_tracefs(record_);
        } catch (const TraceError&) {
            // A mount left behind is taken over by the next session.
        }
    }
    TracefsClaim(const TracefsClaim&) = delete;
    TracefsClaim& operator=(const TracefsClaim&) = delete;

    void unlock() { record_.unlock(); }

private:
    MountRecord record_;
};

const std::vector<std::string>& full_trace_events()
{
    static const std::vector<std::string> events = {
        "sched:sched_switch",
        "sched:sched_waking",
        "sched:sched_wakeup",
        "sched:sched_migrate_task",
        "irq:irq_handler_entry",
        "irq:irq_handler_exit",
        "irq:softirq_entry",
        "irq:softirq_exit",
        "irq_vectors:local_timer_entry",
        "irq_vectors:local_timer_exit",
        "irq_vectors:reschedule_entry",
        "irq_vectors:reschedule_exit",
        "irq_vectors:call_function_entry",
        "irq_vectors:call_function_exit",
        "irq_vectors:call_function_single_entry",
        "irq_vectors:call_function_single_exit",
        "timer:hrtimer_expire_entry",
        "timer:hrtimer_expire_exit",
        "signal:signal_generate",
        "signal:signal_deliver",
        "exceptions:page_fault_user",
    };
    return events;
}

const std::vector<std::string>& default_trace_events()
{
    static const std::vector<std::string> events = [] {
        std::vector<std::string> chosen;
        for (const std::string& event : full_trace_events()) {
            if (event != "sched:sched_wakeup" && !event.starts_with("signal:")) {
                chosen.push_back(event);
            }
        }
        return chosen;
    }();
    return events;
}

TraceSession::TraceSession(const std::vector<std::string>& events) : root_{tracefs_path, mkdir, rmdir}
{
    if (geteuid() != 0) {
        throw TraceError("tracing needs root");
    }
    tracefs_ = std::make_unique<TracefsClaim>();
    set_up(events);
    tracefs_->unlock();
}

TraceSession::TraceSession(const std::vector<std::string>& events, TraceRoot root) : root_(std::move(root))
{
    set_up(events);
}

void TraceSession::set_up(const std::vector<std::string>& events)
{
    if (instance_active) {
        throw TraceError("this process already has a trace session");
    }
    try {
        check_kernel(root_.path, events);
        remove_leftovers(root_);
        make_instance(events);
    } catch (...) {
        remove_trace_instance_now();
        throw;
    }
}

void TraceSession::make_instance(const std::vector<std::string>& events)
{
    std::random_device random;
    char name[64];
    std::snprintf(name, sizeof name, "%s%d-%08x", std::string(instance_prefix).c_str(), static_cast<int>(getpid()),
                  random());
    path_ = instances_path(root_.path) + "/" + name;
    std::snprintf(active_instance, sizeof active_instance, "%s", path_.c_str());
    std::snprintf(active_tracing_on, sizeof active_tracing_on, "%s/tracing_on", path_.c_str());
    active_removal = root_.remove_instance_directory;
    if (root_.make_instance_directory(path_.c_str(), 0700) != 0) {
        throw TraceError("cannot make the trace instance " + path_ + ": " + std::strerror(errno));
    }
    instance_active = 1;
    write_trace_file(file("tracing_on"), "0");
    write_trace_file(file("trace_clock"), "x86-tsc");
    write_trace_file(file("options/record-tgid"), "1");
    write_trace_file(file("options/markers"), "1");
    for (const std::string& event : events) {
        const size_t colon = event.find(':');
        write_trace_file(file("events/" + event.substr(0, colon) + "/" + event.substr(colon + 1) + "/enable"), "1");
    }
}

// The claim on tracefs, a member, is released after the body has removed the instance.
TraceSession::~TraceSession()
{
    remove_trace_instance_now();
}

void TraceSession::start(const std::vector<int>& cpus, std::uint64_t buffer_kb, const std::string& marker)
{
    if (cpus.empty()) {
        throw TraceError("a recording needs at least one processor");
    }
    cpus_ = cpus;
    write_trace_file(file("tracing_on"), "0");
    for (const std::string& name : directory_names(file("per_cpu"))) {
        int cpu = -1;
        if (name.starts_with("cpu") &&
            std::from_chars(name.data() + 3, name.data() + name.size(), cpu).ec == std::errc()) {
            const bool recorded = std::find(cpus.begin(), cpus.end(), cpu) != cpus.end();
            const std::uint64_t size = recorded ? buffer_kb : unused_buffer_kb;
            if (std::exchange(buffer_kb_[cpu], size) != size) {
                write_trace_file(file("per_cpu/" + name + "/buffer_size_kb"), std::to_string(size));
            }
        }
    }
    write_trace_file(file("tracing_cpumask"), cpu_mask(cpus));
    write_trace_file(file("trace"), "");
    write_trace_file(file("tracing_on"), "1");
    began_ = read_cycle_counter();
    write_marker(marker);
}

void TraceSession::write_marker(const std::string& text)
{
    if (cpus_.empty()) {
        throw TraceError("a marker needs a recording");
    }
    on_processor(cpus_.front(), [&] { write_trace_file(file("trace_marker"), text); });
}

TraceRecording TraceSession::stop()
{
    TraceRecording recording;
    recording.ended = read_cycle_counter();
    recording.cpus = cpus_;
    recording.began = began_;
    write_trace_file(file("tracing_on"), "0");
    recording.text = read_trace_file(file("trace"));
    for (const int cpu : cpus_) {
        recording.overruns[cpu] = overrun_of(read_trace_file(file("per_cpu/cpu" + std::to_string(cpu) + "/stats")));
    }
    return recording;
}

TraceCoverage coverage_of(const TraceRecording& recording)
{
    TraceCoverage coverage;
    coverage.begin = recording.began;
    coverage.end = recording.ended;
    coverage.cpus.insert(recording.cpus.begin(), recording.cpus.end());
    for (const auto& [cpu, overrun] : recording.overruns) {
        if (overrun > 0) {
            coverage.overrun_cpus.insert(cpu);
        }
    }
    return coverage;
}

void remove_trace_instance_now()
{
    if (instance_active && remove_instance(active_removal, active_instance, active_tracing_on)) {
        instance_active = 0;
    }
}

std::string trace_clock_refusal(CounterSource programs_counter)
{
    if (programs_counter == CounterSource::x86_tsc) {
        return "";
    }
    return std::string(
               "it needs the x86-tsc trace clock, which counts the programs' counter on x86 alone; here they read ") +
           counter_source_name(programs_counter);
}
