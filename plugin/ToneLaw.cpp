#include "plugin/ToneLaw.h"

namespace
{
// The dead band's edges: between them neither filter is retuned. They compare
// with the tone value in double precision; the sweeps start from their floats.
constexpr double lowPassBelow = 0.45;
constexpr double highPassAbove = 0.55;

// About 1 / 0.45, which stretches each sweep to 0..1. The four decimals belong
// to the law: the cutoffs it gives are the ones the sound was tuned with.
constexpr double sweepScale = 2.2222;

// Cutoff = floor + span * x^4: the fourth power spends most of the sweep near
// the floor, where a step in hertz is heard most.
constexpr float lowPassFloorHz = 100.0f;
constexpr float lowPassSpanHz = 21000.0f;
constexpr float highPassFloorHz = 10.0f;
constexpr float highPassSpanHz = 5000.0f;

float fourthPower (float x) { return x * x * x * x; }
} // namespace

ToneSetting toneSettingFor (float tone)
{
    if (static_cast<double> (tone) < lowPassBelow)
    {
        const float d = static_cast<float> (lowPassBelow) - tone;
        const auto x = static_cast<float> (1.0 - static_cast<double> (d) * sweepScale);
        const float cutoff = fourthPower (x) * lowPassSpanHz + lowPassFloorHz;
        return { ToneSetting::Filter::lowPass, static_cast<int> (cutoff) };
    }

    if (static_cast<double> (tone) > highPassAbove)
    {
        const float d = tone - static_cast<float> (highPassAbove);
        const auto x = static_cast<float> (static_cast<double> (d) * sweepScale);
        const float cutoff = fourthPower (x) * highPassSpanHz + highPassFloorHz;
        return { ToneSetting::Filter::highPass, static_cast<int> (cutoff) };
    }

    return {};
}
