#pragma once

#include <cmath>

// A second-order Butterworth state-variable filter, one sample at a time in
// double precision, with trapezoidal integrators (the topology-preserving
// form): its cutoff can change every sample without the state jumping, and
// it gives the low-pass and the high-pass of one input at once.
//
// A stored state below settledLevel is stored as zero, so that a decaying
// state lands on exact zeros and the wet path can tell it is silent.
//
// Not thread-safe; no allocation.
class StateVariableFilter
{
public:
    static constexpr double settledLevel = 1.0e-15; // -300 dBFS

    struct Outputs
    {
        double low, high;
    };

    void setCutoff (double hz, double rate) noexcept
    {
        g = std::tan (3.14159265358979323846 * hz / rate);
        gain = 1.0 / (1.0 + g * (damping + g));
    }

    Outputs process (double x) noexcept
    {
        const double high = (x - (damping + g) * state1 - state2) * gain;
        const double band = g * high + state1;
        const double low = g * band + state2;
        state1 = settled (g * high + band);
        state2 = settled (g * band + low);
        return { low, high };
    }

    void reset() noexcept { state1 = state2 = 0.0; }
    bool isSilent() const noexcept { return state1 == 0.0 && state2 == 0.0; }

private:
    static constexpr double damping = 1.4142135623730951; // 1 / Q of a Butterworth response

    static double settled (double v) noexcept { return std::abs (v) < settledLevel ? 0.0 : v; }

    double g = 0.0, gain = 1.0; // the prewarped integrator gain, and 1 / (1 + g (damping + g))
    double state1 = 0.0, state2 = 0.0;
};
