/*
 * Keeps one process-wide list of processors and binds threads to its entries. The list is filled
 * before threads start, so they read it without a lock. An empty list means that placement is off.
 */
#include "processor_placement.h"

#include <pthread.h>
#include <sched.h>

#include <utility>

#include "run_options.h"

namespace {

// Written by main before any thread exists, read-only afterwards.
std::vector<int> placed_processors;

} // namespace

std::vector<int> allowed_processors()
{
    std::vector<int> processors;
    cpu_set_t mask;
    // Process id 0 stands for the calling thread.
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
        return processors;
    }
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &mask)) {
            processors.push_back(processor);
        }
    }
    return processors;
}

void enable_processor_placement(std::vector<int> processors)
{
    placed_processors = std::move(processors);
}

void apply_placement_option(int asked)
{
    if (asked != 0) {
        enable_processor_placement(allowed_processors());
    }
}

bool processor_placement_enabled()
{
    return !placed_processors.empty();
}

void bind_to_placed_processor(std::uint64_t index)
{
    // Also keeps the remainder below from dividing by zero.
    if (placed_processors.empty()) {
        return;
    }
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // With processors 2, 3 and 6, index 4 gives 4 % 3 = 1 and so processor 3.
    CPU_SET(placed_processors[index % placed_processors.size()], &mask);
    if (const int error = pthread_setaffinity_np(pthread_self(), sizeof mask, &mask); error != 0) {
        exit_with_error("set affinity", error);
    }
}
