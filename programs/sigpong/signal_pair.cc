#include "signal_pair.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <string>

#include "run_options.h"

namespace {

// A mutex in memory that the fork leaves shared, robust so that a peer killed while printing does
// not hold it for ever; none when the memory or the mutex cannot be had.
pthread_mutex_t* shared_output_lock()
{
    void* memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    auto* lock = static_cast<pthread_mutex_t*>(memory);
    const int made = pthread_mutex_init(lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (made != 0) {
        munmap(memory, sizeof(pthread_mutex_t));
        return nullptr;
    }
    return lock;
}

} // namespace

SignalPair fork_signal_pair(bool lock_output)
{
    pthread_mutex_t* output_lock = nullptr;
    if (lock_output && (output_lock = shared_output_lock()) == nullptr) {
        exit_with_message(distribution_allocation_text);
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == -1) {
        exit_with_message("fork error");
    }
    return child == 0 ? SignalPair{getpid(), parent, 1, output_lock} : SignalPair{parent, child, 0, output_lock};
}

void print_signal_result(const SignalPair& pair, CycleCount total, int signals_per_process, LatencyRecords& latencies)
{
    // A peer that died holding the lock printed part of its lines at most; this process's stay whole.
    if (pair.output_lock != nullptr && pthread_mutex_lock(pair.output_lock) == EOWNERDEAD) {
        pthread_mutex_consistent(pair.output_lock);
    }
    const CycleCount average = (total / static_cast<CycleCount>(signals_per_process)) >> 1;
    print_noted_result_line(latencies, 0, std::to_string(pair.self) + " -> " + std::to_string(pair.peer),
                            "; on signal - ", total, average);
    print_noted_distributions(latencies);
    if (pair.output_lock != nullptr) {
        pthread_mutex_unlock(pair.output_lock);
    }
}
