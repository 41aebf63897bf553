// The frame of the two-thread benchmarks: a start barrier and the pair of threads it releases.
#pragma once

#include <pthread.h>

// Waited at only by the two threads of the pair, so that both leave it together.
extern pthread_barrier_t start_barrier;

// Initialise start_barrier for two threads; 0, or the error number of the failed call.
int init_start_barrier();

// Start the first, then the second thread, each running body with a null argument; 0, or the
// error number of the failed creation (a first thread already started stays at the barrier).
int start_thread_pair(void* (*body)(void*));

// Join the first thread, then the second.
void join_thread_pair();
