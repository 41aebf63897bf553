// -a seen from outside while a long run is under way: each measuring thread (sigpong: each
// process) on a processor of its own, taken in order from the mask the program was given.
#include <dirent.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_checks.h"
#include "cpu_list.h"
#include "processor_placement.h"
#include "program_run.h"

namespace {

// A value of a /proc status file, or "" when there is none.
std::string status_field(const std::string& status_path, const std::string& field)
{
    std::ifstream status(status_path);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            std::string word;
            value >> word;
            return word;
        }
    }
    return "";
}

// The entries of a /proc directory that are numbers, ascending.
std::vector<long> numbered_entries(const std::string& directory)
{
    std::vector<long> numbers;
    if (DIR* const entries = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(entries)) {
            if (const auto number = whole_decimal(entry->d_name)) {
                numbers.push_back(*number);
            }
        }
        closedir(entries);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

using Processors = std::vector<int>;

// The processors each thread of the process may run on, in the order the threads were created.
std::vector<Processors> thread_processors(long process)
{
    std::vector<Processors> lists;
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    for (long thread : numbered_entries(tasks)) {
        lists.push_back(
            parse_cpu_list(status_field(tasks + "/" + std::to_string(thread) + "/status", "Cpus_allowed_list")).cpus);
    }
    return lists;
}

// The process's children, ascending.
std::vector<long> children_of(long process)
{
    std::ifstream children("/proc/" + std::to_string(process) + "/task/" + std::to_string(process) + "/children");
    std::vector<long> found;
    for (long child; children >> child;) {
        found.push_back(child);
    }
    std::sort(found.begin(), found.end());
    return found;
}

struct PlacementCase {
    const char* program;
    std::vector<std::string> options;
    int threads; // of the process: main and the measuring threads; 1 for sigpong's two processes
    std::vector<int> expected_positions; // per thread after main: its processor's position in the mask
};

void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.program;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, EachMeasuringThreadOnItsProcessorInTurn)
{
    const std::vector<int> allowed = allowed_processors();
    if (allowed.size() < 4) {
        GTEST_SKIP() << "needs four processors to give the program, this process may use " << allowed.size();
    }
    const Processors given(allowed.end() - 4, allowed.end());
    const std::string mask = format_cpu_list(given);
    const PlacementCase& c = GetParam();
    std::vector<std::string> command = {"/usr/bin/taskset", "-c", mask, program_path(c.program)};
    command.insert(command.end(), c.options.begin(), c.options.end());
    StartedProgram program(command);

    // What the threads (sigpong: the parent, then its child) may run on once every one is bound.
    std::vector<Processors> expected;
    if (c.threads == 1) {
        expected = {{given[0]}, {given[1]}};
    } else {
        expected = {given};
        for (int position : c.expected_positions) {
            expected.push_back({given[static_cast<size_t>(position)]});
        }
    }
    const auto observe = [&] {
        if (c.threads > 1) {
            return thread_processors(program.pid());
        }
        std::vector<Processors> processes = thread_processors(program.pid());
        for (long child : children_of(program.pid())) {
            const std::vector<Processors> child_threads = thread_processors(child);
            processes.insert(processes.end(), child_threads.begin(), child_threads.end());
        }
        return processes;
    };
    std::vector<Processors> lists;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((lists = observe()) != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(lists, expected);
    program.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Placement,
    testing::Values(PlacementCase{"semring", {"-t", "6", "-n", "100000000", "-a"}, 7, {0, 1, 2, 3, 0, 1}},
                    PlacementCase{"semlock", {"-n", "100000000", "-a"}, 3, {0, 1}},
                    PlacementCase{"yieldtime", {"-n", "100000000", "-a"}, 3, {0, 1}},
                    PlacementCase{"sigpong", {"-n", "100000000", "-a"}, 1, {}}));

} // namespace
