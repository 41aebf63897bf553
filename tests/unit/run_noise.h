// Reproducible noise of runs' figures for the simulations of paired sessions.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Reproducible noise of a run's log figure on a busy host, the same with every standard library:
// a 2 % spread, and one run in ten slowed by a host episode, by 15 % on average and at times by far more.
class RunNoise {
public:
    explicit RunNoise(std::uint64_t seed) : generator_(seed) {}

    // The next run's noise.
    double next()
    {
        const double spread = 0.02 * std::sqrt(-2 * std::log(above_zero())) * std::cos(2 * M_PI * above_zero());
        const double episode = above_zero() < 0.1 ? -0.15 * std::log(above_zero()) : 0;
        return spread + episode;
    }

    // The differences of pairs of runs of the same build: log(new / base).
    std::vector<double> differences(std::size_t pairs)
    {
        std::vector<double> values;
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            const double base = next();
            values.push_back(next() - base);
        }
        return values;
    }

private:
    // Uniform in (0, 1].
    double above_zero() { return static_cast<double>((generator_() >> 11) + 1) * 0x1p-53; }

    std::mt19937_64 generator_;
};

