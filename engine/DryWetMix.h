#pragma once

#include "engine/LinearRamp.h"

namespace emberhollow
{
// The dry/wet mix of the output: out = (1 - m) dry + m wet, written over the
// host's channels (which hold the dry signal) from the wet buffers.
//
// A new mix value is reached along a straight ramp (rampSeconds, LinearRamp),
// one step per sample, so automation does not click; a steady mix costs a
// multiply-add per sample and nothing else, and at 0 the caller may skip the
// wet path (isDry).
class DryWetMix
{
public:
    static constexpr double rampSeconds = 0.015;

    // Sets the ramp length for this rate and jumps to `mix`.
    void prepare (double sampleRate, float mix) noexcept;

    // Starts a ramp towards `mix` (nothing when it is the target already).
    void setTarget (float mix) noexcept;

    // Steady at 0: the output is the dry signal as it is.
    bool isDry() const noexcept { return ramp.getTarget() == 0.0f && ramp.isSteady(); }

    // count samples of each output channel become the mix of the dry signal
    // they hold and wet[c]. channels holds max(ins, outs) pointers: ins (1 or
    // 2) channels of dry and wet, outs (1 or 2) channels written; one input
    // feeds both outputs, two inputs into one output give their mean.
    void apply (float* const* channels, const float* const* wet, int ins, int outs, int count) noexcept;

private:
    template <typename Mix>
    void forEachSample (float* const* channels, const float* const* wet, int ins, int outs, int count, Mix mixAt) noexcept;

    LinearRamp ramp;
};
} // namespace emberhollow
