// The two run settings of the list workload and the positional command line that sets them.
#pragma once

#include <cstdint>

// Inserts of the fill phase and operations of the timed phase (first argument).
extern std::uint32_t item_count;

// Probability that a timed operation is an insert rather than a search (second argument).
extern double insert_probability;

// Read "[item_count [insert_probability]]": the item count keeps the low 32 bits of the
// number, the probability is read as a floating-point number; a 0 (or no number) leaves the
// default, a text that is not a number reads as 0, arguments after the second are ignored.
void parse_run_arguments(int argc, char* argv[]);
