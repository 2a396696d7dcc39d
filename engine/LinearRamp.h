#pragma once

#include <cmath>

namespace emberhollow
{
// A value that moves to each new target along a straight line of a fixed time,
// one step per sample: what keeps a gain change from clicking. It follows
// juce::SmoothedValue's linear ramp sample for sample (the steps are the
// distance over the ramp's length, and the last one lands on the target).
class LinearRamp
{
public:
    // Sets the ramp's length for this rate (a host that gives no rate yet gets
    // the ramp of a common one) and jumps to value.
    void prepare (double sampleRate, double seconds, float value) noexcept
    {
        const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        rampSteps = static_cast<int> (std::floor (seconds * rate));
        jumpTo (value);
    }

    void jumpTo (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    // Starts a ramp towards value (nothing when it is the target already).
    void setTarget (float value) noexcept
    {
        if (value == target)
            return;

        if (rampSteps <= 0)
            return jumpTo (value);

        target = value;
        countdown = rampSteps;
        step = (target - current) / static_cast<float> (countdown);
    }

    // The value for the next sample.
    float next() noexcept
    {
        if (countdown == 0)
            return target;

        current = --countdown > 0 ? current + step : target;
        return current;
    }

    bool isSteady() const noexcept { return countdown == 0; }
    // Samples until the target is reached (0 when steady).
    int getRemainingSteps() const noexcept { return countdown; }
    float getTarget() const noexcept { return target; }

private:
    int rampSteps = 0;
    int countdown = 0;
    float current = 0.0f, target = 0.0f, step = 0.0f;
};
} // namespace emberhollow
