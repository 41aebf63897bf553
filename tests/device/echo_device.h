// Device tests: starting the echo manager, timing client calls on /dev/wmng, and ending it all
// without leaving a manager, a watchdog or the path behind, also when a test fails.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device_probe.h"
#include "program_run.h"

// One answered read or write: its result, errno when negative, the bytes read, and how long the
// call took.
struct Answer {
    ssize_t result = 0;
    int error = 0;
    std::string data;
    double seconds = 0;
};

// Open the device for reading and writing; fails the test when it cannot.
int open_device(int flags = 0);

// A read of up to asked bytes, timed.
Answer timed_read(int descriptor, size_t asked = 2048);

// A write of the given bytes, timed.
Answer timed_write(int descriptor, const std::string& bytes);

// How the manager ended and what it wrote.
struct ManagerEnd {
    int exit_status = -1; // -1 when a signal ended it
    int end_signal = 0;
    std::string out;
    std::string err;
};

// Runs each test as root with /dev/fuse, or skips it; whatever the test started is ended in
// TearDown, which also waits for the path to disappear and for every watchdog to end.
class EchoDeviceTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Start a manager in its own process group and wait until it serves the device; before_exec
    // runs in its process first.
    void start_manager(const std::function<void()>& before_exec = {});

    // Signal the manager's process group, wait for the manager's end and for the path to go.
    ManagerEnd end_manager(int signal_number);

    // Wait for the manager to end by itself, and for the path to go.
    ManagerEnd wait_for_manager_end();

    // Wait for the manager to end and reap it, whatever becomes of the path.
    ManagerEnd reap_manager();

    // What the running manager has written on standard error so far.
    std::string manager_stderr();

    // The running manager's watchdog (its only child), or -1.
    pid_t manager_watchdog();

    // The running manager's number of threads, and how many of them wait for a request
    // (blocked in read on /dev/fuse).
    int manager_threads();
    int manager_threads_receiving();

    // Create an entry in /dev for the test's duration; removed in TearDown.
    void create_dev_entry(const std::string& name, bool directory);

    pid_t manager = -1;

private:
    // True once the manager has ended (it is left to be reaped).
    bool manager_exited();

    bool active = false;
    int out_file = -1;
    int err_file = -1;
    std::vector<std::string> dev_entries;
    std::vector<std::string> dev_directories;
};
