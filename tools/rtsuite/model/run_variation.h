// How much a program's figure moves from run to run.
#pragma once

#include <optional>
#include <vector>

// The sample standard deviation over the mean (0.05 is 5 %); none for fewer than two values or a
// mean of zero.
std::optional<double> coefficient_of_variation(const std::vector<double>& values);
