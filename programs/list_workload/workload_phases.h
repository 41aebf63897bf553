// The untimed fill phase and the sequential timed phase of the list workload.
#pragma once

#include <pthread.h>

// item_count times: draw a value from 0 to item_count, then insert it at a random position,
// holding list_guard (when given) around the insert but not around the value draw.
void fill_list(pthread_mutex_t* list_guard = nullptr);

// item_count operations one after the other, each drawn by draw_operation and then performed:
// insert_at_random_position for an insert, search_value for a search.
void run_operations_in_turn();
