#include "engine/DryWetMix.h"

#include <cmath>

namespace emberhollow
{
void DryWetMix::prepare (double sampleRate, float mix) noexcept
{
    ramp.prepare (sampleRate, rampSeconds, mix);
}

void DryWetMix::setTarget (float mix) noexcept
{
    ramp.setTarget (mix);
}

// One loop per channel layout, so the layout is not decided per sample; the
// dry sample is read before the output overwrites it. The host's channels and
// the wet buffers never overlap, which lets the steady loops vectorise.
template <typename Mix>
void DryWetMix::forEachSample (float* const* channels, const float* const* wet, int ins, int outs, int count, Mix mixAt) noexcept
{
    float* __restrict out0 = channels[0];
    const float* __restrict wet0 = wet[0];

    if (ins == 1 && outs == 1)
    {
        for (int i = 0; i < count; ++i)
        {
            const float m = mixAt();
            out0[i] = (1.0f - m) * out0[i] + m * wet0[i];
        }
    }
    else if (ins == 1)
    {
        float* __restrict out1 = channels[1];

        for (int i = 0; i < count; ++i)
        {
            const float m = mixAt();
            out1[i] = out0[i] = (1.0f - m) * out0[i] + m * wet0[i];
        }
    }
    else if (outs == 1)
    {
        const float* __restrict dry1 = channels[1];
        const float* __restrict wet1 = wet[1];

        for (int i = 0; i < count; ++i)
        {
            const float m = mixAt();
            const float left = (1.0f - m) * out0[i] + m * wet0[i];
            out0[i] = 0.5f * ((left + m * wet1[i]) + (1.0f - m) * dry1[i]);
        }
    }
    else
    {
        float* __restrict out1 = channels[1];
        const float* __restrict wet1 = wet[1];

        for (int i = 0; i < count; ++i)
        {
            const float m = mixAt();
            out0[i] = (1.0f - m) * out0[i] + m * wet0[i];
            out1[i] = (1.0f - m) * out1[i] + m * wet1[i];
        }
    }
}

void DryWetMix::apply (float* const* channels, const float* const* wet, int ins, int outs, int count) noexcept
{
    if (ramp.isSteady())
    {
        const float m = ramp.getTarget();
        forEachSample (channels, wet, ins, outs, count, [m] { return m; });
        return;
    }

    // The ramp ends inside this call: the rest is mixed at the steady value.
    const int ramped = ramp.getRemainingSteps() < count ? ramp.getRemainingSteps() : count;
    forEachSample (channels, wet, ins, outs, ramped, [this] { return ramp.next(); });

    if (ramped < count)
    {
        const bool twoChannels = ins > 1 || outs > 1;
        float* rest[2] = { channels[0] + ramped, twoChannels ? channels[1] + ramped : nullptr };
        const float* restWet[2] = { wet[0] + ramped, ins > 1 ? wet[1] + ramped : nullptr };
        const float m = ramp.getTarget();
        forEachSample (rest, restWet, ins, outs, count - ramped, [m] { return m; });
    }
}
} // namespace emberhollow
