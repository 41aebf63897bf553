// The interval of a relative change between two sets of units (invocations or runs): Welch's t
// interval on the logarithms of their figures, and the Student t distribution it needs.
#pragma once

#include <vector>

#include "verdicts.h"

// P(T > t) for Student's t distribution with the degrees of freedom given (above 0, not whole
// necessarily), t at or above 0.
double student_t_upper_tail(double t, double degrees);

// The t with P(T <= t) = probability, for a probability from 1/2 to below 1.
double student_t_quantile(double probability, double degrees);

// Welch's t interval at the confidence given (0 or more, below 1) of the ratio of the geometric means
// of new_side over base, less 1: each value one unit's figure, above 0. Unbounded when a side has
// fewer than two values or a value is not above 0 (no spread to judge by): -infinity to
// +infinity; the one ratio when neither side varies.
ChangeInterval welch_change_interval(const std::vector<double>& base, const std::vector<double>& new_side,
                                     double confidence);
