// The frame of the two-thread benchmarks: a start barrier and the pair of threads it releases.
#pragma once

#include <pthread.h>

#include <cstdint>

// The threads of the pair.
inline constexpr std::uint64_t pair_size = 2;

// Waited at only by the two threads of the pair, so that both leave it together.
extern pthread_barrier_t start_barrier;

// Initialise start_barrier for the pair; 0, or the error number of the failed call.
int init_start_barrier();

// Start the first, then the second thread, running body with their index 0 and 1 as argument
// (see pair_index); 0, or the error number of the failed creation (a first thread already
// started stays at the barrier).
int start_thread_pair(void* (*body)(void*));

// The index that start_thread_pair passed to a thread body.
inline std::uint64_t pair_index(void* argument)
{
    return reinterpret_cast<std::uintptr_t>(argument);
}

// Join the first thread, then the second.
void join_thread_pair();
