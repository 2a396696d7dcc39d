#pragma once

#include <array>
#include <cmath>

namespace emberhollow
{
// A second-order Butterworth state-variable filter, one sample at a time in
// double precision, with trapezoidal integrators (the topology-preserving
// form): its cutoff can change every sample without the state jumping, and
// it gives the low-pass and the high-pass of one input at once.
//
// The integrators' update is run as its state-space form, precomputed from
// the cutoff: the next state and both outputs are sums of products of the
// state and the input, so each sample's recursion is one multiply and two
// adds deep (the filter's own form chains five operations and costs three
// times as much per sample). At a steady cutoff, filter() goes further and
// steps the state four samples at a time, each of the four outputs taken
// straight from the state at the start: the recursion, which bounds how fast
// a filter can run, is then a quarter as long. Every form keeps the same two
// integrator states, so they can take turns at any sample; they differ only
// in double-precision rounding.
//
// settle() stores a state below settledLevel as zero, so that a decaying
// state lands on exact zeros and the wet path can tell it is silent; callers
// settle once per call, after the samples.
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
        const double g = std::tan (3.14159265358979323846 * hz / rate);
        const double k = damping + g;
        const double gain = 1.0 / (1.0 + g * k);

        // high = gain (x - k s1 - s2), band = g high + s1, low = g band + s2,
        // s1' = 2 band - s1, s2' = 2 low - s2, written out in x, s1 and s2.
        high = { gain, -gain * k, -gain };
        const Row band { g * gain, 1.0 - g * gain * k, -g * gain };
        low = { g * band.x, g * band.s1, 1.0 + g * band.s2 };
        next1 = { 2.0 * band.x, 2.0 * band.s1 - 1.0, 2.0 * band.s2 };
        next2 = { 2.0 * low.x, 2.0 * low.s1, 2.0 * low.s2 - 1.0 };
        fourStepsReady = false;
    }

    Outputs process (double x) noexcept
    {
        const Outputs out { low.of (x, state1, state2), high.of (x, state1, state2) };
        const double s1 = next1.of (x, state1, state2);
        state2 = next2.of (x, state1, state2);
        state1 = s1;
        return out;
    }

    enum class Output
    {
        low,
        high
    };

    // process() for count samples at the same cutoff, keeping one output,
    // in place or not (out may be in).
    void filter (const float* in, float* out, int count, Output which) noexcept;

    // first.filter (...) and second.filter (...), with the same outputs: two
    // channels in one loop, so that their recursions overlap.
    static void filterPair (StateVariableFilter& first, const float* firstIn, float* firstOut,
                            StateVariableFilter& second, const float* secondIn, float* secondOut, int count, Output which) noexcept;

    void settle() noexcept
    {
        state1 = settled (state1);
        state2 = settled (state2);
    }

    void reset() noexcept { state1 = state2 = 0.0; }
    bool isSilent() const noexcept { return state1 == 0.0 && state2 == 0.0; }

private:
    static constexpr double damping = 1.4142135623730951; // 1 / Q of a Butterworth response

    // One output or next state: x, s1 and s2 weighted and summed.
    struct Row
    {
        double x = 0.0, s1 = 0.0, s2 = 0.0;

        double of (double in, double a, double b) const noexcept { return x * in + (s1 * a + s2 * b); }
    };

    // Four samples of one output from the state at the first: output j is
    // start1[j] s1 + start2[j] s2 + the sum over m of input[m][j] x[m]
    // (zero for m > j).
    struct FourOutputs
    {
        double start1[4], start2[4];
        double input[4][4];
    };

    // The state four samples on, in the same form.
    struct FourStates
    {
        double start1[2], start2[2];
        double input[4][2];
    };

    struct FourSteps
    {
        FourStates states;
        FourOutputs low, high;
    };

    static double settled (double v) noexcept { return std::abs (v) < settledLevel ? 0.0 : v; }
    void prepareFourSteps() noexcept;
    const FourOutputs& fourOutputsFor (Output which) noexcept;
    void fourSamples (const float* in, float* out, double& s1, double& s2, const FourOutputs& o) const noexcept;
    void filterOneByOne (const float* in, float* out, int count, Output which) noexcept;

    Row low, high, next1, next2;
    double state1 = 0.0, state2 = 0.0;
    FourSteps four {};
    bool fourStepsReady = false;
};
} // namespace emberhollow
