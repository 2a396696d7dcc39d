// The dry/wet mix: each channel layout forms its output as the processor
// always has, and a change of mix ramps exactly like JUCE's linear
// SmoothedValue over 15 ms, however the stream is cut into calls.
#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

#include "engine/DryWetMix.h"

using namespace emberhollow;

namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

// The seed comes from the scale, so a scale gives the same samples on each run, while dry (1.0,
// seed 1000) and wet (0.5, seed 500) get different streams. Samples stay within half the scale
// either side of zero.
Stereo signal (int length, float scale)
{
    Stereo s { std::vector<float> (static_cast<size_t> (length)), std::vector<float> (static_cast<size_t> (length)) };
    juce::Random random (static_cast<juce::int64> (scale * 1000.0f));
    for (int i = 0; i < length; ++i)
    {
        s.left[static_cast<size_t> (i)] = scale * (random.nextFloat() - 0.5f);
        s.right[static_cast<size_t> (i)] = scale * (random.nextFloat() - 0.5f);
    }
    return s;
}
} // namespace

TEST (DryWetMix, EachLayoutMixesAsDocumented)
{
    constexpr int n = 64;
    constexpr float m = 0.3f;
    const auto dry = signal (n, 1.0f);
    const auto wet = signal (n, 0.7f);

    const struct
    {
        int ins, outs;
    } layouts[] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 } };

    for (const auto& layout : layouts)
    {
        auto out = dry;
        if (layout.ins == 1)
            std::fill (out.right.begin(), out.right.end(), 0.0f); // a cleared second output
        float* channels[2] = { out.left.data(), out.right.data() };
        const float* wets[2] = { wet.left.data(), wet.right.data() };

        DryWetMix mix;
        // No target is set after this, so the mix has to sit at 0.3 from the first sample, with no
        // ramp from another value.
        mix.prepare (48000.0, m);
        mix.apply (channels, wets, layout.ins, layout.outs, n);

        for (size_t i = 0; i < n; ++i)
        {
            const float left = (1.0f - m) * dry.left[i] + m * wet.left[i];
            const float right = (1.0f - m) * dry.right[i] + m * wet.right[i];
            SCOPED_TRACE (testing::Message() << layout.ins << " in, " << layout.outs << " out, sample " << i);

            // Floats are compared for exact equality, so the order of additions matters.
            // Regrouping the two-in, one-out sum, which adds wet right, then dry right, then
            // halves, could change the last bit and fail the test.
            if (layout.outs == 1)
                ASSERT_EQ (out.left[i], layout.ins == 1 ? left : 0.5f * ((left + m * wet.right[i]) + (1.0f - m) * dry.right[i]));
            else
            {
                ASSERT_EQ (out.left[i], left);
                ASSERT_EQ (out.right[i], layout.ins == 1 ? left : right);
            }
        }
    }
}

TEST (DryWetMix, ARampFollowsJucesLinearSmoothingAcrossAnyCalls)
{
    constexpr double rate = 44100.0;
    constexpr int n = 3000; // the 661-sample ramp and steady samples after it
    const auto dry = signal (n, 1.0f);
    const auto wet = signal (n, 0.5f);

    juce::SmoothedValue<float> reference;
    // Fixes the ramp length before any value is set: 44100 * 0.015 is 661.5, which JUCE floors to
    // 661 steps. Setting current and target together then holds 0.2 steady, and the next target
    // starts the ramp.
    reference.reset (rate, DryWetMix::rampSeconds);
    reference.setCurrentAndTargetValue (0.2f);
    reference.setTargetValue (0.9f);

    DryWetMix mix;
    mix.prepare (rate, 0.2f);
    mix.setTarget (0.9f);
    EXPECT_FALSE (mix.isDry());

    auto out = dry.left;
    // The counts add up to 3000. The ramp crosses the borders at samples 1, 101 and 118 and ends
    // inside the 700-sample call; the empty call must change nothing.
    const int calls[] = { 1, 100, 17, 700, 0, 333, 1849 };
    int offset = 0;
    for (const int count : calls)
    {
        float* channels[1] = { out.data() + offset };
        const float* wets[1] = { wet.left.data() + offset };
        mix.apply (channels, wets, 1, 1, count);
        offset += count;
    }
    ASSERT_EQ (offset, n);

    for (size_t i = 0; i < n; ++i)
    {
        const float m = reference.getNextValue();
        ASSERT_EQ (out[i], (1.0f - m) * dry.left[i] + m * wet.left[i]) << i;
    }

    // The way down from 0.9 takes 661 of the 1000 samples. With a silent wet signal, the last
    // output is exactly 0.25 only once the wet share has reached 0.
    mix.setTarget (0.0f);
    std::vector<float> more (1000, 0.25f), silence (1000, 0.0f);
    float* channels[1] = { more.data() };
    const float* wets[1] = { silence.data() };
    mix.apply (channels, wets, 1, 1, 1000);
    EXPECT_TRUE (mix.isDry()) << "steady at 0 once the ramp has run";
    EXPECT_EQ (more.back(), 0.25f);
}
