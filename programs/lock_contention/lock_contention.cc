/*
 * Holds the run's shared settings and recorders; options not given keep these defaults.
 */
#include "lock_contention.h"

int lock_cycles_per_thread = 1000;
int trace_on = 0;
int place_threads = 0;
int distribution_on = 0;
int worst_operations = 0;
TraceRecorder trace;
LatencyRecords latencies;
