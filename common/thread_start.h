// Starting threads with small per-process numbers as their identities.
//
// pthread_self() is an address on Linux, useless in a result line or as a trace mark, so the
// suite numbers its threads: the main thread is 1, and each thread started here gets the next
// number in creation order (2, 3, ...).
#pragma once

#include <pthread.h>

// A thread started by start_numbered_thread: its handle for joining and its number.
struct NumberedThread {
    pthread_t handle;
    int number;
};

// Run body(argument) in a new thread with default attributes and the next thread number; with
// processor placement enabled the thread first binds itself to its processor (the k-th thread
// started to the k-th processor, wrapping around). Returns 0, or the error number of the failed
// creation as pthread_create does.
int start_numbered_thread(NumberedThread& thread, void* (*body)(void*), void* argument);

// The calling thread's number: the one its creator received, or 1 in the main thread.
int own_thread_number();
