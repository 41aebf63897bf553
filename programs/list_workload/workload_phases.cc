/*
 * Both loops run item_count times on value_list, the first with inserts only, the second with a
 * drawn mix of inserts and searches.
 */
#include "workload_phases.h"

#include <cstdint>

#include "run_settings.h"
#include "value_list.h"
#include "workload_draws.h"

void fill_list(pthread_mutex_t* list_guard)
{
    for (std::uint32_t i = 0; i < item_count; ++i) {
        const std::uint32_t value = draw_value();
        if (list_guard != nullptr) {
            pthread_mutex_lock(list_guard);
        }
        // The position draw and the 2 ms sleep happen under the guard too.
        insert_at_random_position(value);
        if (list_guard != nullptr) {
            pthread_mutex_unlock(list_guard);
        }
    }
}

void run_operations_in_turn()
{
    for (std::uint32_t i = 0; i < item_count; ++i) {
        // An insert takes a third draw for its position, so the kind decides which draws the next
        // operation gets.
        const TimedOperation operation = draw_operation();
        if (operation.is_insert) {
            insert_at_random_position(operation.value);
        } else {
            search_value(operation.value);
        }
    }
}
