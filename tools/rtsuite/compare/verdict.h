// The verdicts on a program's change, and the rule that gives one from a change's interval.
#pragma once

#include "verdicts.h"

// "faster", "slower", "same", "inconclusive" or "failed".
const char* verdict_name(Verdict verdict);

// The verdict on a relative change (0.05 is 5 % more, lower is better) with its interval
// [low, high] and the smallest change that counts (a fraction, 0 or more): slower or faster when
// the interval lies wholly on one side of no change and the estimate goes beyond the threshold;
// same when the whole interval lies within ±threshold; else inconclusive.
Verdict judge_interval(double change, double low, double high, double threshold);

// The verdict when a side has a single invocation, whose runs cannot show how far invocations
// drift apart: the interval widened by the drift (a fraction, 0 or more) on both sides, then judged
// as above. So a change is called only when its interval lies wholly beyond ±drift, and same only
// when the widened interval lies within ±threshold.
Verdict judge_beyond_drift(double change, double low, double high, double threshold, double drift);
