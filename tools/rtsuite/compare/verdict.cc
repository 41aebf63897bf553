#include "verdict.h"

#include <cmath>

const char* verdict_name(Verdict verdict)
{
    switch (verdict) {
    case Verdict::faster:
        return "faster";
    case Verdict::slower:
        return "slower";
    case Verdict::same:
        return "same";
    case Verdict::inconclusive:
        return "inconclusive";
    case Verdict::failed:
        return "failed";
    }
    return "";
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
    return judge_interval(change, low - drift, high + drift, threshold);
}
