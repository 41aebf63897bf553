/*
 * Judges a change by its interval and threshold; the drift variant widens the interval and reuses
 * the same rule.
 */
#include "verdict.h"

#include <cmath>

#include "value_names.h"

const char* verdict_name(Verdict verdict)
{
    return name_of(verdict).data();
}

Verdict judge_interval(double change, double low, double high, double threshold)
{
    if (low > 0 && change > threshold) {
        return Verdict::slower;
    }
    if (high < 0 && change < -threshold) {
        return Verdict::faster;
    }
    if (low >= -threshold && high <= threshold) {
        return Verdict::same;
    }
    return Verdict::inconclusive;
}

Verdict judge_beyond_drift(double change, double low, double high, double threshold, double drift)
{
    // With a drift of 0.02, [0.01, 0.05] becomes [-0.01, 0.07], which no longer clears 0.
    return judge_interval(change, low - drift, high + drift, threshold);
}
