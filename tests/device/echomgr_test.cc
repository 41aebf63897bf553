// The echo manager as its clients see it: the device protocol, requests served side by side,
// the pool's limits, the single-instance rule, interrupts, and the path's life.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "echo_device.h"
#include "foreign_mount.h"
#include "io_routes.h"
#include "program_run.h"

namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A request is answered five seconds after it arrives; this much later still counts as "about".
constexpr double answer_early = 4.9;
constexpr double answer_late = 8.0;

// One step of a client's exchange on its own open.
struct Step {
    enum Kind { Write, Read, Reopen } kind;
    std::string bytes;                 // what a write sends; what a read must receive
    ssize_t result;                    // what the call must return
    int error = 0;                     // its errno when it must fail
    size_t asked = 2048;               // what a read asks for
    std::vector<size_t> pieces = {};   // a writev's or readv's pieces, each on a page of its own
    std::optional<IoRoute> route = {}; // the route of a request made otherwise than by a plain call
    off_t offset = 0;                  // the offset that the route gives, where it gives one

    // The same call as a writev or readv of pieces of these sizes.
    Step in_pieces(std::vector<size_t> sizes) &&
    {
        pieces = std::move(sizes);
        return std::move(*this);
    }

    // The same request through the route, at the offset (splice takes none: it moves the open's
    // own position on).
    Step through(IoRoute by, off_t at = 0) &&
    {
        route = by;
        offset = at;
        return std::move(*this);
    }
};

Step write_step(std::string bytes, ssize_t result, int error = 0)
{
    return {Step::Write, std::move(bytes), result, error};
}

Step read_step(std::string bytes, size_t asked = 2048)
{
    const ssize_t result = static_cast<ssize_t>(bytes.size());
    return {Step::Read, std::move(bytes), result, 0, asked};
}

struct ProtocolCase {
    const char* name;
    std::vector<Step> steps;
    int open_flags = 0; // besides O_RDWR
};

// n pieces of the same size, followed by more.
std::vector<size_t> pieces(size_t n, size_t size, std::vector<size_t> more = {})
{
    std::vector<size_t> sizes(n, size);
    sizes.insert(sizes.end(), more.begin(), more.end());
    return sizes;
}

// A writev of the step's bytes, or a readv, in its pieces, each at the start of a page of its
// own, timed: a call on more pages than one request carries (256) reaches the device in parts.
Answer timed_paged_call(int descriptor, const Step& step)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = step.pieces.size() * page;
    void* const mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mapped, MAP_FAILED) << std::strerror(errno);
    char* const pages = static_cast<char*>(mapped);
    std::vector<iovec> vector;
    size_t offset = 0;
    for (size_t index = 0; index < step.pieces.size(); ++index) {
        char* const start = pages + index * page;
        if (step.kind == Step::Write) {
            step.bytes.copy(start, step.pieces[index], offset);
        }
        vector.push_back({start, step.pieces[index]});
        offset += step.pieces[index];
    }
    Answer answer;
    const double start = seconds_now();
    const int count = static_cast<int>(vector.size());
    answer.result =
        step.kind == Step::Write ? writev(descriptor, vector.data(), count) : readv(descriptor, vector.data(), count);
    answer.error = answer.result < 0 ? errno : 0;
    answer.seconds = seconds_now() - start;
    for (const iovec& piece : vector) {
        if (step.kind == Step::Read && answer.data.size() < static_cast<size_t>(std::max<ssize_t>(answer.result, 0))) {
            const size_t left = static_cast<size_t>(answer.result) - answer.data.size();
            answer.data.append(static_cast<const char*>(piece.iov_base), std::min(left, piece.iov_len));
        }
    }
    munmap(mapped, length);
    return answer;
}

// The step's call, timed.
Answer timed_step(int descriptor, const Step& step)
{
    if (!step.pieces.empty()) {
        return timed_paged_call(descriptor, step);
    }
    if (step.route) {
        return step.kind == Step::Write ? routed_write(*step.route, descriptor, step.bytes, step.offset)
                                        : routed_read(*step.route, descriptor, step.asked, step.offset);
    }
    return step.kind == Step::Write ? timed_write(descriptor, step.bytes) : timed_read(descriptor, step.asked);
}

// True when a step of the case goes through the route.
bool uses_route(const ProtocolCase& c, IoRoute route)
{
    return std::any_of(c.steps.begin(), c.steps.end(), [route](const Step& step) { return step.route == route; });
}

// Run the steps one after the other on one open and check every answer.
void run_exchange(const ProtocolCase& c)
{
    int descriptor = open_device(c.open_flags);
    for (size_t index = 0; index < c.steps.size(); ++index) {
        const Step& step = c.steps[index];
        const std::string where = std::string(c.name) + ", step " + std::to_string(index + 1);
        if (step.kind == Step::Reopen) {
            close(descriptor);
            descriptor = open_device();
            continue;
        }
        const Answer answer = timed_step(descriptor, step);
        EXPECT_EQ(answer.result, step.result) << where << ": " << std::strerror(answer.error);
        EXPECT_EQ(answer.error, step.error) << where;
        if (step.kind == Step::Read) {
            EXPECT_EQ(answer.data, step.bytes) << where;
        }
        // The kernel answers a write of 0 bytes itself, at once.
        if (!(step.kind == Step::Write && step.bytes.empty())) {
            EXPECT_GE(answer.seconds, answer_early) << where;
            EXPECT_LE(answer.seconds, answer_late) << where;
        }
    }
    close(descriptor);
}

class EchoManager : public EchoDeviceTest {};

// In a child: become user nobody, or end with status 126.
void become_nobody()
{
    if (setgid(65534) != 0 || setuid(65534) != 0) {
        _exit(126);
    }
}

// Runs a child, or the program it starts, as user nobody.
ProgramSetup as_nobody()
{
    ProgramSetup setup;
    setup.before_exec = become_nobody;
    return setup;
}

// Two writes at once, each on its own open, and how long each took.
std::vector<double> two_writes_at_once()
{
    std::vector<double> taken(2);
    {
        std::vector<std::jthread> writers;
        for (double& seconds : taken) {
            writers.emplace_back([&seconds] {
                const int descriptor = open_device();
                seconds = timed_write(descriptor, "side by side\0"s).seconds;
                close(descriptor);
            });
        }
    }
    return taken;
}

// A file of /proc about a process, its NULs as blanks.
std::string process_file(pid_t process, const char* name)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/" + name);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// "000001002...299", a text of 300 pieces of 3 bytes, with a NUL for its last character.
std::string text_of_300_pieces()
{
    std::string text;
    for (int piece = 0; piece < 300; ++piece) {
        text += std::to_string(1000 + piece).substr(1);
    }
    text.back() = '\0';
    return text;
}

// Every case runs on its own open at the same time, so the whole table takes as long as its
// longest case.
TEST_F(EchoManager, AnswersEveryRequestAfterFiveSecondsAsTheProtocolSays)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const std::string text_1023(1023, 't');
    const std::string text_1019(1019, 'n');
    const std::string text_in_pieces = text_of_300_pieces();
    const std::vector<ProtocolCase> cases = {
        {"fresh open reads nothing", {read_step("")}},
        {"text with its NUL comes back once", {write_step("hello\0"s, 6), read_step("hello\0"s), read_step("")}},
        {"a second write replaces the first",
         {write_step("abcdef\0"s, 7), write_step("xy\0"s, 3), read_step("xy\0"s), read_step("")}},
        {"a single NUL empties the buffer", {write_step("\0"s, 1), read_step("")}},
        {"0 bytes change nothing", {write_step("abc\0"s, 4), write_step("", 0), read_step("abc\0"s)}},
        {"1023 characters and the NUL fit", {write_step(text_1023 + '\0', 1024), read_step(text_1023 + '\0')}},
        {"a write larger than the buffer is refused",
         {write_step("keep\0"s, 5), write_step(std::string(1025, 'o'), -1, EMSGSIZE), read_step("keep\0"s)}},
        {"a text without NUL is stored with one", {write_step("abc", 3), read_step("abc\0"s)}},
        {"a text ends at its first NUL", {write_step("ab\0cd"s, 5), read_step("ab\0"s)}},
        {"a short read leaves the rest for the next",
         {write_step("hello\0"s, 6), read_step("he", 2), read_step("llo\0"s), read_step("")}},
        {"a new open starts empty", {write_step("gone\0"s, 5), {Step::Reopen, "", 0}, read_step("")}},
        // The kernel sends a call on more than 256 pages in parts; the call has one delay.
        {"a writev and a readv in parts store and return it all",
         {write_step(text_in_pieces, 900).in_pieces(pieces(300, 3)),
          read_step(text_in_pieces).in_pieces(pieces(300, 3)), read_step("")}},
        {"a writev in parts too large as a whole reports what it stored",
         {write_step(std::string(1119, 'a') + '\0', 768).in_pieces(pieces(256, 3, pieces(44, 8))),
          read_step(std::string(768, 'a') + '\0')}},
        {"a readv in parts smaller than the text leaves the rest",
         {write_step(text_in_pieces, 900), read_step(text_in_pieces.substr(0, 300)).in_pieces(pieces(300, 1)),
          read_step(text_in_pieces.substr(300))}},
        // Separate calls of one thread through splice, AIO or io_uring, at offsets that run on as
        // the parts of one call would, and none of which moves the thread's count of calls: each
        // is answered after its own delay and stores or takes its own text.
        {"two splices store the second text",
         {write_step("abc", 3).through(IoRoute::splice), write_step("def", 3).through(IoRoute::splice),
          read_step("def\0"s)}},
        {"a splice after a nearly full text stores its own",
         {write_step(text_1019 + '\0', 1020).through(IoRoute::splice),
          write_step("small\0"s, 6).through(IoRoute::splice), read_step("small\0"s)}},
        {"two native AIO writes store the second text",
         {write_step("first\0"s, 6).through(IoRoute::native_aio, 0),
          write_step("second\0"s, 7).through(IoRoute::native_aio, 6), read_step("second\0"s)}},
        {"two io_uring writes store the second text",
         {write_step("abc", 3).through(IoRoute::io_uring, 0), write_step("def", 3).through(IoRoute::io_uring, 3),
          read_step("def\0"s)}},
        {"an io_uring write after a nearly full text stores its own",
         {write_step(text_1019 + '\0', 1020).through(IoRoute::io_uring, 0),
          write_step("small\0"s, 6).through(IoRoute::io_uring, 1020), read_step("small\0"s)}},
        {"io_uring reads at advancing offsets take the text in turn",
         {write_step("abcdef\0"s, 7), read_step("abc", 3).through(IoRoute::io_uring, 0),
          read_step("def", 3).through(IoRoute::io_uring, 3), read_step("")}},
        {"native AIO reads at advancing offsets take the text in turn",
         {write_step("abcdef\0"s, 7), read_step("abc", 3).through(IoRoute::native_aio, 0),
          read_step("def", 3).through(IoRoute::native_aio, 3), read_step("")}},
    };
    // Where io_uring cannot be had, its cases are left out and the test is skipped after the others.
    const std::string no_io_uring = io_uring_refusal();
    std::vector<std::thread> clients;
    for (const ProtocolCase& c : cases) {
        if (no_io_uring.empty() || !uses_route(c, IoRoute::io_uring)) {
            clients.emplace_back([&c] { run_exchange(c); });
        }
    }

    // Two descriptors of one open share its buffer: of two reads at once, one gets the text.
    clients.emplace_back([] {
        const int first = open_device();
        const int second = dup(first);
        EXPECT_EQ(timed_write(first, "shared\0"s).result, 7);
        Answer answers[2];
        std::thread other([&] { answers[1] = timed_read(second); });
        answers[0] = timed_read(first);
        other.join();
        std::sort(std::begin(answers), std::end(answers),
                  [](const Answer& a, const Answer& b) { return a.result < b.result; });
        EXPECT_EQ(answers[0].result, 0);
        EXPECT_EQ(answers[1].data, "shared\0"s);
        for (const Answer& answer : answers) {
            EXPECT_GE(answer.seconds, answer_early);
            EXPECT_LE(answer.seconds, answer_late);
        }
        close(first);
        close(second);
    });
    for (std::thread& client : clients) {
        client.join();
    }
    if (!no_io_uring.empty()) {
        GTEST_SKIP() << "the io_uring cases were left out, io_uring cannot be had here: " << no_io_uring;
    }
}

// An appending write comes where the one before it ended, as the next part of a call does, yet
// it is a call of its own: it waits its own five seconds and its text replaces the one before,
// also when it reaches the device in parts. (Appending writes take the file's lock alone, so they
// wait for every other write: this runs apart from the other cases.)
TEST_F(EchoManager, AppendingWritesAreCallsOfTheirOwn)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const std::string text_in_pieces = text_of_300_pieces();
    run_exchange({"appending writes",
                  {write_step("first\0"s, 6), write_step(text_in_pieces, 900).in_pieces(pieces(300, 3)),
                   read_step(text_in_pieces)},
                  O_APPEND});
}

// Three client processes, started together, each write their own text and read it back: every
// answer comes about five seconds after its request, not after five, ten and fifteen.
TEST_F(EchoManager, ServesThreeClientsSideBySide)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    std::vector<std::thread> clients;
    for (int client = 0; client < 3; ++client) {
        clients.emplace_back([client] {
            const std::string text = "client " + std::to_string(client);
            const ProgramRun run = run_in_child([&] {
                const int descriptor = open(device_path, O_RDWR);
                const Answer written = timed_write(descriptor, text + '\0');
                const Answer read_back = timed_read(descriptor);
                const bool right =
                    written.result == static_cast<ssize_t>(text.size() + 1) && read_back.data == text + '\0';
                std::printf("%s %.3f %.3f\n", right ? "right" : "wrong", written.seconds, read_back.seconds);
            });
            double write_seconds = 0;
            double read_seconds = 0;
            char verdict[8] = {};
            ASSERT_EQ(std::sscanf(run.out.c_str(), "%7s %lf %lf", verdict, &write_seconds, &read_seconds), 3)
                << run.out << run.err;
            EXPECT_STREQ(verdict, "right") << text;
            for (double taken : {write_seconds, read_seconds}) {
                EXPECT_GE(taken, answer_early) << text;
                EXPECT_LE(taken, answer_late) << text;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
}

// 51 reads at once: 50 pool threads answer after five seconds, the 51st request waits for the
// first free one. Afterwards the idle threads shrink back to between 2 and 6, all waiting.
TEST_F(EchoManager, FiftyFirstRequestWaitsForAFreeThread)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    EXPECT_TRUE(wait_until([this] { return manager_threads_receiving() >= 2; }, milliseconds(2000)))
        << manager_threads_receiving() << " threads wait while idle";

    constexpr int requests = 51;
    std::vector<int> descriptors;
    for (int client = 0; client < requests; ++client) {
        descriptors.push_back(open_device());
    }
    std::vector<double> answered(requests);
    std::barrier start(requests + 1);
    std::vector<std::thread> clients;
    for (int client = 0; client < requests; ++client) {
        clients.emplace_back([&, client] {
            start.arrive_and_wait();
            const Answer answer = timed_read(descriptors[client]);
            EXPECT_EQ(answer.result, 0) << std::strerror(answer.error);
            answered[client] = answer.seconds;
        });
    }
    start.arrive_and_wait();
    std::this_thread::sleep_for(milliseconds(2500));
    const int busy_threads = manager_threads() - 1; // all but the main thread
    const int waiting_in_burst = manager_threads_receiving();
    for (std::thread& client : clients) {
        client.join();
    }
    for (int descriptor : descriptors) {
        close(descriptor);
    }

    EXPECT_EQ(busy_threads, 50);
    EXPECT_EQ(waiting_in_burst, 0);
    const auto on_time = std::count_if(answered.begin(), answered.end(),
                                       [](double taken) { return taken >= answer_early && taken <= answer_late; });
    const auto delayed = std::count_if(answered.begin(), answered.end(), [](double taken) {
        return taken >= 2 * answer_early && taken <= answer_late + 5;
    });
    EXPECT_EQ(on_time, 50);
    EXPECT_EQ(delayed, 1);

    const bool settled = wait_until(
        [this] {
            const int waiting = manager_threads_receiving();
            return waiting >= 2 && waiting <= 6 && waiting == manager_threads() - 1;
        },
        milliseconds(3000));
    EXPECT_TRUE(settled) << manager_threads() - 1 << " pool threads, " << manager_threads_receiving()
                         << " waiting after the burst";
}

// Fifty writes of 1 MiB at once, each refused as too large, fill fifty pool threads' receive
// buffers; once the pool is idle again, the manager's resident memory is back within 2 MB of
// what it was before. Twice: the allocator places the second burst's buffers otherwise, after it
// has seen the first's go.
TEST_F(EchoManager, MemoryComesBackAfterBurstsOfLargeWrites)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator holds freed memory in quarantine and gives none back";
#endif
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const auto idle = [this] {
        const int waiting = manager_threads_receiving();
        return waiting >= 2 && waiting <= 6 && waiting == manager_threads() - 1;
    };
    ASSERT_TRUE(wait_until(idle, milliseconds(2000)));
    const long before = resident_kib(manager);
    constexpr long slack_kib = 2048;
    constexpr int writers = 50;
    const std::string large(1 << 20, 'x');
    for (int burst = 1; burst <= 2; ++burst) {
        SCOPED_TRACE("burst " + std::to_string(burst));
        std::vector<int> descriptors;
        for (int writer = 0; writer < writers; ++writer) {
            descriptors.push_back(open_device());
        }
        std::barrier start(writers);
        std::atomic<int> refused{0};
        {
            std::vector<std::jthread> clients;
            for (int descriptor : descriptors) {
                clients.emplace_back([&, descriptor] {
                    start.arrive_and_wait();
                    refused += timed_write(descriptor, large).error == EMSGSIZE;
                });
            }
        }
        for (int descriptor : descriptors) {
            close(descriptor);
        }
        EXPECT_EQ(refused, writers);
        const bool back =
            wait_until([&] { return idle() && resident_kib(manager) <= before + slack_kib; }, milliseconds(5000));
        EXPECT_TRUE(back) << "resident memory " << before << " KiB before, " << resident_kib(manager)
                          << " KiB after the burst";
    }
}

// A second copy refuses at once; the first answers its clients as if nothing had happened. One
// of them is a shell redirection, which opens with O_TRUNC (and so waits for the writes then in
// progress on the device: the kernel's truncation takes the file's lock).
TEST_F(EchoManager, SecondCopyIsRefusedWhileTheFirstServesOn)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const int descriptor = open_device();
    Answer answer;
    std::thread client([&] { answer = timed_read(descriptor); });
    ProgramRun shell;
    double shell_seconds = 0;
    std::thread shell_client([&] {
        const double start = seconds_now();
        shell = run_program({"/bin/sh", "-c", "printf 'from the shell' > /dev/wmng"});
        shell_seconds = seconds_now() - start;
    });
    std::this_thread::sleep_for(milliseconds(500));
    const ProgramRun second = run_program({program_path("echomgr")});
    EXPECT_EQ(second.out, "second copy of manager\n");
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.exit_status, 1);
    client.join();
    shell_client.join();
    close(descriptor);
    EXPECT_EQ(shell.exit_status, 0) << shell.err;
    EXPECT_EQ(shell.err, "");
    EXPECT_GE(shell_seconds, answer_early);
    EXPECT_LE(shell_seconds, answer_late);
    EXPECT_EQ(answer.result, 0) << std::strerror(answer.error);
    EXPECT_GE(answer.seconds, answer_early);
    EXPECT_LE(answer.seconds, answer_late);
    EXPECT_TRUE(device_mounted());
}

// Only an entry named exactly "wmng", of any kind, counts as a running copy.
TEST_F(EchoManager, OnlyAnEntryNamedExactlyLikeTheDeviceCountsAsACopy)
{
    const struct {
        const char* name;
        bool directory;
        bool refused;
    } cases[] = {
        {"wmng", true, true},   {"wmng", false, true}, {"wmngx", false, false},
        {"WMNG", false, false}, {"wmn", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.directory ? " (directory)" : " (file)"));
        ASSERT_NO_FATAL_FAILURE(create_dev_entry(c.name, c.directory));
        if (c.refused) {
            const ProgramRun run = run_program({program_path("echomgr")});
            EXPECT_EQ(run.out, "second copy of manager\n");
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_FALSE(device_mounted());
        } else {
            ASSERT_NO_FATAL_FAILURE(start_manager());
            end_manager(SIGTERM);
        }
        const std::string path = "/dev/"s + c.name;
        EXPECT_EQ(access(path.c_str(), F_OK), 0) << "the manager removed an entry it did not make";
        c.directory ? rmdir(path.c_str()) : unlink(path.c_str());
    }
}

// A mount point that an ended manager's watchdog left (a file of mode 0000 of the manager's
// user, with no mount) holds a new copy back no longer: it goes, and the new copy starts. The
// same file of another user's still counts as a copy.
TEST_F(EchoManager, AMountPointLeftWithoutAMountIsClearedForANewCopy)
{
    ASSERT_NO_FATAL_FAILURE(create_dev_entry("wmng", false));
    ASSERT_EQ(chmod(device_path, 0), 0);
    ASSERT_EQ(chown(device_path, 65534, 65534), 0);
    const ProgramRun refused = run_program({program_path("echomgr")});
    EXPECT_EQ(refused.out, "second copy of manager\n");
    EXPECT_EQ(refused.exit_status, 1);

    ASSERT_EQ(chown(device_path, 0, 0), 0);
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const int descriptor = open_device();
    EXPECT_EQ(timed_read(descriptor).result, 0);
    close(descriptor);
}

// Any argument is refused before anything is made.
TEST_F(EchoManager, RefusesAnyArgument)
{
    for (const char* argument : {"--help", "-h", "start", ""}) {
        const ProgramRun run = run_program({program_path("echomgr"), argument});
        EXPECT_EQ(run.out, "") << argument;
        EXPECT_EQ(run.err, "usage: echomgr (no arguments)\n") << argument;
        EXPECT_EQ(run.exit_status, 1) << argument;
        EXPECT_FALSE(device_path_exists()) << argument;
    }
}

// The descriptor limit that the manager runs with, soft and hard, started as from a shell.
std::function<void()> descriptor_limit(rlim_t soft, rlim_t hard)
{
    return [soft, hard] {
        close_range(3, ~0U, 0);
        const rlimit limit{soft, hard};
        setrlimit(RLIMIT_NOFILE, &limit);
    };
}

// Short of the descriptors its pool may need at once (ulimit -n below 64), the manager refuses
// before it makes anything; with a soft limit it may raise, it raises it and serves. (Below 4
// the dynamic loader cannot open the manager's libraries.)
TEST_F(EchoManager, RefusesADescriptorLimitItCannotRaise)
{
    for (const rlim_t limit : {4, 5, 7, 63}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        ProgramSetup setup;
        setup.before_exec = descriptor_limit(limit, limit);
        const ProgramRun run = run_program({program_path("echomgr")}, setup);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "descriptor limit: Too many open files\n");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_FALSE(device_path_exists());
    }
    for (const rlim_t hard : {64, 1024}) {
        SCOPED_TRACE("ulimit -Sn 5, ulimit -Hn " + std::to_string(hard));
        ASSERT_NO_FATAL_FAILURE(start_manager(descriptor_limit(5, hard)));
        EXPECT_EQ(end_manager(SIGTERM).err, "");
    }
}

// A stopped manager answers nothing; a second copy still refuses at once rather than wait for
// its answer, and the first serves on once continued.
TEST_F(EchoManager, ASecondCopyRefusesAtOnceWhileTheFirstIsStopped)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    kill(manager, SIGSTOP);
    const double start = seconds_now();
    const ProgramRun second = run_program({program_path("echomgr")});
    const double taken = seconds_now() - start;
    kill(manager, SIGCONT);
    EXPECT_EQ(second.out, "second copy of manager\n");
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_LT(taken, 3.0);
    const int descriptor = open_device();
    EXPECT_EQ(timed_read(descriptor).result, 0);
    close(descriptor);
}

// Without the right to create the path the manager ends at once, and leaves nothing behind.
TEST_F(EchoManager, WithoutTheRightToCreateThePathItEndsWithNameAttach)
{
    const ProgramRun run = run_program({program_path("echomgr")}, as_nobody());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "name attach: Permission denied\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_FALSE(device_path_exists());
}

// SIGKILL to the manager's whole process group: its client fails at once, the watchdog (in a
// session of its own) removes the path, and a new copy starts and serves.
TEST_F(EchoManager, KilledManagerTakesThePathAlongAndANewCopyStarts)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    ProgramRun client;
    double client_ended = 0;
    std::thread client_thread([&] {
        client = run_echocli({}, "");
        client_ended = seconds_now();
    });
    std::this_thread::sleep_for(milliseconds(1000));
    const double killed = seconds_now();
    const ManagerEnd end = end_manager(SIGKILL);
    client_thread.join();
    EXPECT_EQ(end.end_signal, SIGKILL);
    EXPECT_EQ(client.out, "open /dev/wmng , desc. =  3\n");
    EXPECT_EQ(client.err.rfind("read error: ", 0), 0u) << client.err;
    EXPECT_EQ(client.exit_status, 1);
    EXPECT_LT(client_ended - killed, 2.0);

    ASSERT_NO_FATAL_FAILURE(start_manager());
    const int descriptor = open_device();
    const Answer answer = timed_read(descriptor);
    close(descriptor);
    EXPECT_EQ(answer.result, 0) << std::strerror(answer.error);
}

// A client killed while it waits for its write costs the manager nothing: the kernel's interrupt
// ends the request at once, and others are served as before.
TEST_F(EchoManager, ClientKilledDuringItsWaitLeavesTheManagerHealthy)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const pid_t doomed = fork();
    ASSERT_GE(doomed, 0);
    if (doomed == 0) {
        const int descriptor = open(device_path, O_RDWR);
        [[maybe_unused]] const ssize_t written = write(descriptor, "doomed", 7);
        _exit(0);
    }
    const int bystander = open_device();
    Answer bystander_answer;
    std::thread bystander_thread([&] { bystander_answer = timed_read(bystander); });
    std::this_thread::sleep_for(milliseconds(1000));
    const double killed = seconds_now();
    kill(doomed, SIGKILL);
    int status;
    waitpid(doomed, &status, 0);
    EXPECT_LT(seconds_now() - killed, 2.0) << "the killed client's request was not ended at once";

    const int newcomer = open_device();
    const Answer newcomer_answer = timed_read(newcomer);
    bystander_thread.join();
    for (const Answer& answer : {bystander_answer, newcomer_answer}) {
        EXPECT_EQ(answer.result, 0) << std::strerror(answer.error);
        EXPECT_GE(answer.seconds, answer_early);
        EXPECT_LE(answer.seconds, answer_late);
    }
    close(bystander);
    close(newcomer);
    EXPECT_EQ(waitpid(manager, nullptr, WNOHANG), 0) << "the manager ended";
}

// A read queued through io_uring (or native AIO, which some kernels make wait in the submitting
// call instead) outlives the process that submitted it: the kernel sends it on whether that
// process is killed or simply exits meanwhile. It is answered at once then, and the text it would
// have taken, to nobody, stays for the open's next read.
TEST_F(EchoManager, AQueuedReadWhoseSubmitterEndsLeavesTheText)
{
    if (const std::string refusal = io_uring_refusal(); !refusal.empty()) {
        GTEST_SKIP() << "io_uring cannot be had here: " << refusal;
    }
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const struct {
        IoRoute route;
        bool killed; // or it exits by itself
    } cases[] = {
        {IoRoute::io_uring, true},
        {IoRoute::io_uring, false},
        {IoRoute::native_aio, true},
    };
    const auto case_name = [](const auto& c) {
        return std::string(route_name(c.route)) + (c.killed ? ", submitter killed" : ", submitter exits");
    };
    std::vector<int> descriptors;
    {
        std::vector<std::jthread> writers;
        for (size_t index = 0; index < std::size(cases); ++index) {
            const int descriptor = open_device();
            descriptors.push_back(descriptor);
            writers.emplace_back([descriptor, index] {
                EXPECT_EQ(timed_write(descriptor, "survivor " + std::to_string(index) + '\0').result, 11);
            });
        }
    }
    // Forked while no other thread of the test runs.
    std::vector<StartedChild> submitters;
    for (size_t index = 0; index < std::size(cases); ++index) {
        const IoRoute route = cases[index].route;
        const bool killed = cases[index].killed;
        const int descriptor = descriptors[index];
        submitters.push_back(start_child(
            [route, killed, descriptor] {
                std::printf("submitting\n");
                std::fflush(stdout);
                if (!leave_read_in_flight(route, descriptor)) {
                    std::printf("%s: %s\n", route_name(route), std::strerror(errno));
                    return;
                }
                if (killed) {
                    pause();
                }
                std::this_thread::sleep_for(milliseconds(500));
            },
            ""));
    }
    std::this_thread::sleep_for(milliseconds(500));
    for (size_t index = 0; index < std::size(cases); ++index) {
        if (cases[index].killed) {
            kill(submitters[index].pid, SIGKILL);
        }
    }
    for (size_t index = 0; index < std::size(cases); ++index) {
        const ProgramRun run = collect_child(submitters[index], std::chrono::steady_clock::now() + seconds(10));
        ASSERT_EQ(run.out, "submitting\n") << case_name(cases[index]) << run.err;
    }

    std::vector<Answer> answers(std::size(cases));
    {
        std::vector<std::jthread> readers;
        for (size_t index = 0; index < std::size(cases); ++index) {
            readers.emplace_back([&, index] { answers[index] = timed_read(descriptors[index]); });
        }
    }
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(case_name(cases[index]));
        EXPECT_EQ(answers[index].data, "survivor " + std::to_string(index) + '\0');
        EXPECT_GE(answers[index].seconds, answer_early);
        EXPECT_LE(answers[index].seconds, answer_late);
        close(descriptors[index]);
    }
}

volatile sig_atomic_t signals_caught = 0;

void count_signal(int)
{
    signals_caught = signals_caught + 1;
}

// A client with a 10-ms interval timer, with and without SA_RESTART: runtimes such as Python's
// and Go's make an interrupted call again by themselves, so a call that a signal ended early
// would never be answered. Its write and its read are each answered once, after five seconds,
// with its text; the timer's signals, held back meanwhile, reach its handler after each answer.
TEST_F(EchoManager, ClientWithAnIntervalTimerIsAnsweredAfterFiveSeconds)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const struct {
        const char* name;
        int flags;
    } cases[] = {{"without SA_RESTART", 0}, {"with SA_RESTART", SA_RESTART}};
    std::vector<StartedChild> clients;
    for (const auto& c : cases) {
        const int flags = c.flags;
        clients.push_back(start_child(
            [flags] {
                struct sigaction action {};
                action.sa_handler = count_signal;
                action.sa_flags = flags;
                sigaction(SIGALRM, &action, nullptr);
                const itimerval every_10_ms{{0, 10'000}, {0, 10'000}};
                setitimer(ITIMER_REAL, &every_10_ms, nullptr);
                const int descriptor = open(device_path, O_RDWR);
                const Answer written = timed_write(descriptor, "ticking\0"s);
                const Answer read_back = timed_read(descriptor);
                const int caught = signals_caught;
                std::printf("wrote %zd (%s), read %zd %s\n%.3f %.3f %d\n", written.result, std::strerror(written.error),
                            read_back.result, read_back.data.c_str(), written.seconds, read_back.seconds, caught);
            },
            ""));
    }
    for (size_t index = 0; index < clients.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        const ProgramRun run = collect_child(clients[index], std::chrono::steady_clock::now() + seconds(30));
        const std::vector<std::string> lines = split_lines(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
        EXPECT_EQ(lines[0], "wrote 8 (Success), read 8 ticking");
        double write_seconds = 0;
        double read_seconds = 0;
        int caught = 0;
        ASSERT_EQ(std::sscanf(lines[1].c_str(), "%lf %lf %d", &write_seconds, &read_seconds, &caught), 3) << lines[1];
        for (double taken : {write_seconds, read_seconds}) {
            EXPECT_GE(taken, answer_early);
            EXPECT_LE(taken, answer_late);
        }
        EXPECT_GE(caught, 2) << "the timer's signals did not come";
    }
}

// A splice or sendfile from the device, and a private mapping of it, read through the kernel's
// page cache, which every open shares: such reads are refused at once, and the open keeps its
// text. Writes still run side by side afterwards (an answer to such a read that came short once
// cut down the size the kernel knew, past which every write waited for the one before). A shared
// mapping is refused as well.
TEST_F(EchoManager, ReadsThroughThePageCacheAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const int descriptor = open_device();
    ASSERT_EQ(timed_write(descriptor, "kept\0"s).result, 5);

    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const double start = seconds_now();
    EXPECT_EQ(splice(descriptor, nullptr, pipe_ends[1], nullptr, 100, 0), -1);
    EXPECT_EQ(errno, EIO) << std::strerror(errno);
    EXPECT_EQ(sendfile(sink, descriptor, nullptr, 100), -1);
    EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
    EXPECT_LT(seconds_now() - start, 2.0);
    close(sink);
    close(pipe_ends[0]);
    close(pipe_ends[1]);

    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(mmap(nullptr, page, PROT_READ, MAP_SHARED, descriptor, 0), MAP_FAILED);
    EXPECT_EQ(errno, ENODEV);
    const ProgramRun mapping = run_in_child([descriptor, page] {
        const void* const mapped = mmap(nullptr, page, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (mapped == MAP_FAILED) {
            std::printf("mmap: %s\n", std::strerror(errno));
            return;
        }
        signal(SIGBUS, SIG_DFL); // no sanitizer's report: the signal is the outcome
        std::printf("mapped\n");
        std::fflush(stdout);
        std::printf("read %d\n", *static_cast<const volatile char*>(mapped));
    });
    EXPECT_EQ(mapping.out, "mapped\n");
    EXPECT_EQ(mapping.end_signal, SIGBUS);

    EXPECT_EQ(timed_read(descriptor).data, "kept\0"s);
    close(descriptor);
    for (double seconds : two_writes_at_once()) {
        EXPECT_LE(seconds, answer_late) << "writes wait for one another after a refused page read";
    }
}

// pkill echomgr, by name or with -f, matches the watchdog neither by its name nor by its command
// line; and signals that would end the manager (sent to both at once here) do not stop the
// watchdog from removing the path, so a new copy starts. With both killed outright the path stays
// as a mount that no server answers: a new copy detaches and removes it, and starts.
TEST_F(EchoManager, StoppedManagerAndWatchdogLeaveThePathFreeForANewCopy)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal_number));
        ASSERT_NO_FATAL_FAILURE(start_manager());
        const pid_t watchdog = manager_watchdog();
        ASSERT_GT(watchdog, 0);
        EXPECT_EQ(process_file(watchdog, "comm"), "wmng-watchdog\n");
        EXPECT_EQ(process_file(watchdog, "cmdline").find("echomgr"), std::string::npos)
            << process_file(watchdog, "cmdline");
        if (signal_number == SIGKILL) {
            // Stopped first, so that the watchdog cannot clean up between the two deaths.
            kill(watchdog, SIGSTOP);
            kill(manager, SIGKILL);
            kill(watchdog, SIGKILL);
            EXPECT_EQ(reap_manager().end_signal, SIGKILL);
            EXPECT_TRUE(device_mounted()) << "no dead mount left to clear";
        } else {
            kill(manager, signal_number);
            kill(watchdog, signal_number);
            EXPECT_EQ(wait_for_manager_end().end_signal, signal_number);
        }
    }
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const int descriptor = open_device();
    EXPECT_EQ(timed_read(descriptor).result, 0);
    close(descriptor);
}

// Without its watchdog nothing would remove the path after the manager's end, so the manager
// removes it at once and ends with a message and status 1; its clients' calls then fail.
TEST_F(EchoManager, WithoutItsWatchdogTheManagerDetachesAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const int descriptor = open_device();
    const pid_t watchdog = manager_watchdog();
    ASSERT_GT(watchdog, 0);
    kill(watchdog, SIGKILL);
    const ManagerEnd end = wait_for_manager_end();
    EXPECT_EQ(end.exit_status, 1);
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(end.err, "watchdog ended: device detached\n");
    const Answer answer = timed_read(descriptor);
    EXPECT_EQ(answer.result, -1);
    EXPECT_LT(answer.seconds, 1.0);
    close(descriptor);
}

// Right after kill -9 the watchdog may still be removing the path (here it is held up for a
// moment): a new copy waits for it to go rather than take the path for another copy's.
TEST_F(EchoManager, RestartsAtOnceAfterKill9)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const pid_t watchdog = manager_watchdog();
    ASSERT_GT(watchdog, 0);
    kill(watchdog, SIGSTOP);
    kill(-manager, SIGKILL);
    reap_manager();
    const std::jthread release([watchdog] {
        std::this_thread::sleep_for(milliseconds(300));
        kill(watchdog, SIGCONT);
    });
    ASSERT_NO_FATAL_FAILURE(start_manager());
}

// An unprivileged user writing texts too large for the buffer, ten at once, makes nobody else
// wait: a write of any size is refused after its own five seconds, and a normal write beside them
// is answered after its own five seconds.
TEST_F(EchoManager, OversizedWritesHoldUpNoOtherWriter)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    // The flood's process is forked by a thread of its own while this one sleeps, so that no other
    // thread is starting up (and holding the sanitizer's locks) at the fork.
    ProgramRun flood;
    std::jthread flood_thread([&flood] {
        flood = run_in_child(
            [] {
                std::atomic<int> refused{0};
                {
                    std::vector<std::jthread> writers;
                    for (size_t writer = 0; writer < 10; ++writer) {
                        writers.emplace_back([writer, &refused] {
                            const int descriptor = open(device_path, O_RDWR);
                            for (int round = 0; round < 2; ++round) {
                                const std::string text(1025 + writer * 7000, 'x');
                                refused += timed_write(descriptor, text).error == EMSGSIZE;
                            }
                        });
                    }
                }
                std::printf("%d refused\n", refused.load());
            },
            as_nobody());
    });
    std::this_thread::sleep_for(milliseconds(1000));
    const int descriptor = open_device();
    const Answer normal = timed_write(descriptor, "normal\0"s);
    close(descriptor);
    flood_thread.join();
    EXPECT_EQ(flood.out, "20 refused\n") << flood.err;
    EXPECT_EQ(normal.result, 7) << std::strerror(normal.error);
    EXPECT_GE(normal.seconds, answer_early);
    EXPECT_LE(normal.seconds, answer_late);
}

// A change of mode, owner or times is refused, so that nobody takes it for a restriction that
// holds; a change of size succeeds and changes nothing, as on a character device.
TEST_F(EchoManager, AttributesChangeOnlyInSizeAndThenNot)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const timespec long_ago[2] = {{1, 0}, {1, 0}};
    const struct {
        const char* what;
        std::function<int()> change;
        int error;
    } cases[] = {
        {"chmod 600", [] { return chmod(device_path, 0600); }, EPERM},
        {"chown nobody", [] { return chown(device_path, 65534, 65534); }, EPERM},
        {"touch -d", [&long_ago] { return utimensat(AT_FDCWD, device_path, long_ago, 0); }, EPERM},
        {"touch", [] { return utimensat(AT_FDCWD, device_path, nullptr, 0); }, EPERM},
        {"truncate -s 0", [] { return truncate(device_path, 0); }, 0},
    };
    struct stat before;
    ASSERT_EQ(stat(device_path, &before), 0);
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(c.change(), c.error == 0 ? 0 : -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what << ": " << std::strerror(errno);
        struct stat after;
        ASSERT_EQ(stat(device_path, &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.what;
    }
}

// The kernel takes the file's lock for a change of mode, owner, times or size before it asks the
// device, or refuses the change itself, and every write in progress holds that lock: a change
// made by user nobody during a write waits for it, and is then refused with EPERM at once
// (truncate succeeds and changes nothing). A write that comes meanwhile waits for the change, and
// then its own five seconds.
TEST_F(EchoManager, AttributeChangesByAnotherUserWaitForTheWritesInProgress)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const timespec long_ago[2] = {{1, 0}, {1, 0}};
    const struct {
        const char* what;
        std::function<int()> change;
        int error;
    } cases[] = {
        {"chmod 600", [] { return chmod(device_path, 0600); }, EPERM},
        {"chown nobody", [] { return chown(device_path, 65534, 65534); }, EPERM},
        {"touch", [] { return utimensat(AT_FDCWD, device_path, nullptr, 0); }, EPERM},
        {"touch -d", [&long_ago] { return utimensat(AT_FDCWD, device_path, long_ago, 0); }, EPERM},
        {"truncate -s 0", [] { return truncate(device_path, 0); }, 0},
    };
    const int first = open_device();
    const int second = open_device();
    Answer first_write;
    Answer late_write;
    double late_start = 0;
    std::thread first_writer([&] { first_write = timed_write(first, "in progress\0"s); });
    const double first_start = seconds_now();
    std::this_thread::sleep_for(milliseconds(500));
    // Each change in a thread of its own, in a child as user nobody; each line: errno, when it
    // started, when it was answered.
    StartedChild changes = start_child(
        [&cases] {
            become_nobody();
            std::vector<std::string> lines(std::size(cases));
            {
                std::vector<std::jthread> changers;
                for (size_t index = 0; index < std::size(cases); ++index) {
                    changers.emplace_back([&cases, &lines, index] {
                        const double start = seconds_now();
                        errno = 0;
                        cases[index].change();
                        char line[128];
                        std::snprintf(line, sizeof line, "%d %.6f %.6f\n", errno, start, seconds_now());
                        lines[index] = line;
                    });
                }
            }
            for (const std::string& line : lines) {
                std::fputs(line.c_str(), stdout);
            }
        },
        "");
    std::this_thread::sleep_for(milliseconds(500));
    std::thread late_writer([&] {
        late_start = seconds_now();
        late_write = timed_write(second, "late\0"s);
    });
    const ProgramRun run = collect_child(changes, std::chrono::steady_clock::now() + seconds(20));
    first_writer.join();
    late_writer.join();
    close(first);
    close(second);

    const double first_end = first_start + first_write.seconds;
    EXPECT_EQ(first_write.result, 12) << std::strerror(first_write.error);
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), std::size(cases)) << run.out << run.err;
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].what);
        int error = -1;
        double start = 0;
        double end = 0;
        ASSERT_EQ(std::sscanf(lines[index].c_str(), "%d %lf %lf", &error, &start, &end), 3) << lines[index];
        EXPECT_EQ(error, cases[index].error) << std::strerror(error);
        EXPECT_GE(end, first_end - 0.2) << "answered " << end - start << " s after it was made, before the write";
        EXPECT_LE(end, first_end + 1.0) << "answered " << end - start << " s after it was made";
    }
    EXPECT_EQ(late_write.result, 5) << std::strerror(late_write.error);
    EXPECT_GE(late_start + late_write.seconds, first_end + answer_early) << "the late write did not wait";
    EXPECT_LE(late_start + late_write.seconds, first_end + answer_late);
}

// The lines of the manager's standard error that tell of a detached mount.
std::vector<std::string> detach_lines(const std::string& err)
{
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(err)) {
        if (line.rfind("stacked mount detached: ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Root may stack bind mounts on the device, and any user who may use FUSE may mount a file system
// of its own over it (fusermount3 takes a regular file that its caller may write): every open
// would then reach that file system. The manager detaches each such mount at once and says so on
// standard error, and opens reach the device again. The test's mounts, and the manager's, are made
// in a mount namespace of the test's own.
TEST_F(EchoManager, MountsStackedOnTheDeviceAreDetachedAtOnce)
{
    if (!enter_private_mount_namespace()) {
        GTEST_SKIP() << "no mount namespace of the test's own: " << std::strerror(errno);
    }
    ASSERT_NO_FATAL_FAILURE(start_manager());
    struct stat served;
    ASSERT_EQ(stat(device_path, &served), 0);
    const auto device_serves_the_path = [&served] {
        struct stat now;
        return mounts_on_device_path() == 1 && stat(device_path, &now) == 0 && now.st_dev == served.st_dev;
    };

    // Two of root's, the second perhaps after the first has gone.
    ASSERT_EQ(mount("/dev/null", device_path, nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(mount("/dev/null", device_path, nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    EXPECT_TRUE(wait_until([this] { return detach_lines(manager_stderr()).size() == 2; }, milliseconds(2000)))
        << manager_stderr();
    EXPECT_TRUE(wait_until(device_serves_the_path, milliseconds(2000)));

    if (!open_fuse_device_to_everyone()) {
        GTEST_SKIP() << "/dev/fuse cannot be opened to user nobody here: " << std::strerror(errno);
    }
    StartedChild foreign = start_foreign_fuse_mount(device_path);
    const ProgramRun run = collect_child(foreign, std::chrono::steady_clock::now() + seconds(10));
    if (run.out.rfind("mounted\n", 0) != 0) {
        GTEST_SKIP() << "user nobody cannot mount a FUSE file system here: " << run.out << run.err;
    }
    EXPECT_EQ(run.out, "mounted\nunmounted\n") << run.err;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(wait_until([this] { return detach_lines(manager_stderr()).size() == 3; }, milliseconds(2000)))
        << manager_stderr();
    const std::vector<std::string> lines = detach_lines(manager_stderr());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("user_id=65534"), std::string::npos) << lines.back();
    EXPECT_TRUE(wait_until(device_serves_the_path, milliseconds(2000)));

    const int descriptor = open_device();
    EXPECT_EQ(timed_write(descriptor, "mine\0"s).result, 5);
    EXPECT_EQ(timed_read(descriptor).data, "mine\0"s);
    close(descriptor);
    EXPECT_EQ(split_lines(manager_stderr()), lines) << "the manager wrote more than the detaches";
}

// umount -l while a client holds the device detaches it and leaves the mount point, the file the
// watchdog made: of mode 0000, it gives nobody anything (seen here beneath the mount, in a mount
// namespace of its own where the device is detached). The manager sees its mount gone and ends
// with status 0; its client's call then fails, and the watchdog removes the file.
TEST_F(EchoManager, DetachedWhileAClientHoldsItTheManagerEnds)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    const ProgramRun beneath = run_in_child([] {
        if (!enter_private_mount_namespace() || umount2(device_path, MNT_DETACH) != 0) {
            std::printf("cannot look beneath the mount: %s\n", std::strerror(errno));
            return;
        }
        struct stat placeholder;
        lstat(device_path, &placeholder);
        std::printf("mode %04o, %lld bytes\n", placeholder.st_mode & 07777,
                    static_cast<long long>(placeholder.st_size));
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            return;
        }
        for (int flags : {O_RDONLY, O_WRONLY}) {
            const int descriptor = open(device_path, flags);
            std::printf("user nobody's open: %s\n", descriptor < 0 ? std::strerror(errno) : "opened");
        }
    });
    EXPECT_EQ(beneath.out, "mode 0000, 0 bytes\nuser nobody's open: Permission denied\n"
                           "user nobody's open: Permission denied\n")
        << beneath.err;

    const int descriptor = open_device();
    Answer answer;
    std::thread client([&] { answer = timed_read(descriptor); });
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_EQ(umount2(device_path, MNT_DETACH), 0) << std::strerror(errno);
    const double detached = seconds_now();
    const ManagerEnd end = wait_for_manager_end();
    const double ended = seconds_now();
    client.join();
    close(descriptor);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(end.err, "");
    EXPECT_LT(ended - detached, 2.0);
    EXPECT_EQ(answer.result, -1);
    EXPECT_LT(answer.seconds, 3.0);
}

// Unmounting the device from outside ends the session; the manager then ends with status 0 and
// no message, and the path goes.
TEST_F(EchoManager, UnmountedFromOutsideItEndsWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start_manager());
    ASSERT_EQ(umount2(device_path, 0), 0) << std::strerror(errno);
    const ManagerEnd end = wait_for_manager_end();
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(end.err, "");
}

} // namespace
