/*
 * Both overloads hand number_check their bounds and the wording of the refusal.
 */
#include "value_checks.h"

CLI::Validator number()
{
    // from_chars accepts "inf", which these bounds refuse.
    constexpr double largest = std::numeric_limits<double>::max();
    return number_check(-largest, largest, "a number");
}

CLI::Validator number(double low, double high)
{
    return number_check(low, high, "a number from " + decimal_text(low) + " to " + decimal_text(high));
}
