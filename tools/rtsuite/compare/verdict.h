// The verdicts on a program's change, and the rule that gives one from a change's interval.
#pragma once

enum class Verdict { faster, slower, same, inconclusive };

// "faster", "slower", "same" or "inconclusive".
const char* verdict_name(Verdict verdict);

// The verdict on a relative change (0.05 is 5 % more, lower is better) with its interval
// [low, high] and the smallest change that counts (a fraction, 0 or more): slower or faster when
// the interval lies wholly on one side of no change and the estimate goes beyond the threshold;
// same when the whole interval lies within ±threshold; else inconclusive.
Verdict judge_interval(double change, double low, double high, double threshold);
