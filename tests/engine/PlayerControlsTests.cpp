// What every player's control owes the host, through the engine's wet path:
// output independent of how the stream is cut, no click when a control moves,
// nothing left in the path at neutral, and silence skipped once every tail
// has rung out.
#include <gtest/gtest.h>

#include <cstdio>

#include "PlayerSignals.h"
#include "ReverbHarness.h"

namespace
{
using namespace playersignals;
using Channels = ReverbHarness::Channels;

Reverb::Block wetWith (const ReverbChain::Controls& controls, float mix = 1.0f)
{
    Reverb::Block block;
    block.mix = mix;
    block.controls = controls;
    return block;
}

const ReverbChain::Controls everyControlOn { 0.7f, 0.1, 120.0f };

// A fade in and out of 50 ms, so the signal's own ends do not click.
ReverbHarness::Signal faded (ReverbHarness::Signal x, double rate)
{
    const auto fade = static_cast<size_t> (0.05 * rate);
    for (size_t i = 0; i < fade; ++i)
    {
        const auto gain = static_cast<float> (0.5 - 0.5 * std::cos (testsignals::pi * static_cast<double> (i) / static_cast<double> (fade)));
        x[i] *= gain;
        x[x.size() - 1 - i] *= gain;
    }
    return x;
}
} // namespace

TEST (PlayerControls, AnyCuttingOfTheStreamGivesTheSameOutput)
{
    // Every control away from neutral and a crash at a fixed stream sample,
    // stereo noise with a silent stretch, at host rates that run the chain's
    // converters and at qualities that run the stage's.
    for (double rate : { 44100.0, 96000.0, 176400.0 })
        for (int quality : { 1, 3 })
        {
            auto x = testsignals::noiseChannels (2, 40000, 11, 0.3f);
            for (auto& channel : x)
                std::fill (channel.begin() + 10000, channel.begin() + 25000, 0.0f);

            auto render = [&] (const std::vector<int>& sizes)
            {
                ReverbHarness harness (rate, 2, ReverbHarness::builtIn (5, quality, 0.05f), wetWith (everyControlOn));
                return harness.render (x, sizes, [] (long start, int count)
                {
                    auto block = wetWith (everyControlOn, 0.8f);
                    if (start <= 20001 && 20001 < start + count)
                        block.crash = { static_cast<int> (20001 - start), 0.8f };
                    return block;
                });
            };

            const auto steady = render ({ 512 });
            EXPECT_GT (testsignals::peak (std::vector<float> (steady[0].begin() + 20001, steady[0].begin() + 25000)), 0.0);
            // Float rounding only: the convolution transforms partial blocks where calls end.
            for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 64, 17, 256, 1, 0, 511, 512 }, { 3000, 100 } })
            {
                const auto cut = render (sizes);
                for (size_t c = 0; c < 2; ++c)
                    EXPECT_LE (testsignals::largestDifference (cut[c], steady[c]), 2.0e-6 * 0.3)
                        << rate << " Hz, quality " << quality << ", first call " << sizes[0];
            }
        }
}

TEST (PlayerControls, MovingAControlDoesNotClick)
{
    // A low note, a control moved at a block's start: above 4 kHz the output
    // holds no more during the change than in the steady states on either
    // side (where the note's saturation puts something) or 60 dB below the
    // note. A step the size of a 2nd-order 5 Hz high-pass's phase shift at
    // 150 Hz (3 % of the note) shows there at -37 dB.
    constexpr double rate = 44100.0;
    constexpr long change = 22050;
    const auto note = faded (testsignals::sine (static_cast<int> (rate), 150.0 / rate, 0.25), rate);

    struct Move
    {
        const char* name;
        ReverbChain::Controls from, to;
    };
    const Move moves[] = {
        { "dwell 0 to 1", {}, { 1.0f, 0.0, 0.0f } },
        { "dwell 1 to 0.2", { 1.0f, 0.0, 0.0f }, { 0.2f, 0.0, 0.0f } },
        { "pre-delay 0 to 100 ms", {}, { 0.0f, 0.1, 0.0f } },
        { "pre-delay 100 to 3 ms", { 0.0f, 0.1, 0.0f }, { 0.0f, 0.003, 0.0f } },
        { "low cut off to 1 kHz", {}, { 0.0f, 0.0, 1000.0f } },
        { "low cut 1 kHz to 40 Hz", { 0.0f, 0.0, 1000.0f }, { 0.0f, 0.0, 40.0f } },
        { "low cut 200 Hz to off", { 0.0f, 0.0, 200.0f }, {} },
    };

    auto render = [&] (const ReverbChain::Controls& from, const ReverbChain::Controls& to)
    {
        ReverbHarness harness (rate, 1, ReverbHarness::oneSampleResponse (rate), wetWith (from));
        return harness.render ({ note }, { 441 }, [&] (long start, int) { return wetWith (start < change ? from : to); })[0];
    };
    // From the change to the note's fade-out: the change and whatever it starts later (a delayed onset).
    auto above = [&] (const ReverbHarness::Signal& out, double from, double to)
    {
        return levelAbove (out, rate, 4000.0, static_cast<size_t> (from * rate), static_cast<size_t> (to * rate), 0.25);
    };

    for (const auto& move : moves)
    {
        const double steady = std::max ({ above (render (move.from, move.from), 0.1, 0.9), above (render (move.to, move.to), 0.3, 0.9), -100.0 });
        const double moving = above (render (move.from, move.to), 0.45, 0.9);
        std::printf ("figure: %s: above 4 kHz %.1f dB after the change, %.1f dB steady (re the note)\n", move.name, moving, steady);
        EXPECT_LE (moving, std::max (steady + 6.0, -60.0)) << move.name;
    }
}

TEST (PlayerControls, BackAtNeutralEveryControlLeavesThePath)
{
    // After every control has moved and come back, the wet is again that of
    // a reverb whose controls never moved.
    constexpr double rate = 48000.0;
    const auto x = testsignals::noise (48000, 4, 0.25f);
    const auto one = ReverbHarness::oneSampleResponse (rate);
    ReverbHarness moved (rate, 1, one, wetWith (everyControlOn)), untouched (rate, 1, one, wetWith ({}));

    const auto a = moved.render ({ x }, { 256 }, [] (long start, int) { return wetWith (start < 12000 ? everyControlOn : ReverbChain::Controls {}); })[0];
    const auto b = untouched.render (x, wetWith ({}), 256);

    // The pre-delay's fade, dwell's ramp and the low cut's glide are over well within 0.25 s.
    double largest = 0.0;
    for (size_t i = 24000; i < x.size(); ++i)
        largest = std::max (largest, static_cast<double> (std::abs (a[i] - b[i])));
    EXPECT_LE (largest, 1.0e-6);
}

TEST (PlayerControls, SilenceIsSkippedOnceEveryTailHasRungOut)
{
    // Noise, then silence; a crash in the silence. The chain skips the
    // silence after the reverb's tail, the pre-delay's and the crash's, and
    // none of them is cut short.
    constexpr double rate = 44100.0;
    const auto second = static_cast<long> (rate);
    const ReverbChain::Controls controls { 0.5f, 0.25, 100.0f };
    ReverbHarness harness (rate, 2, ReverbHarness::builtIn (2, 3, 0.25f), wetWith (controls));
    const double tail = harness.engine().getTailSeconds();
    ASSERT_LT (tail, 1.5);

    Channels x (2, ReverbHarness::Signal (static_cast<size_t> (8 * second)));
    for (auto& channel : x)
        for (long i = 0; i < second / 5; ++i)
            channel[static_cast<size_t> (i)] = testsignals::noise (1, static_cast<unsigned> (i), 0.3f)[0];

    long skippedBeforeCrash = 0;
    const long crashAt = 4 * second;
    const auto out = harness.render (x, { 512 }, [&] (long start, int count)
    {
        auto block = wetWith (controls);
        if (start <= crashAt && crashAt < start + count)
        {
            skippedBeforeCrash = harness.engine().getStatus().silentSamplesSkipped;
            block.crash = { static_cast<int> (crashAt - start), 1.0f };
        }
        return block;
    });

    // The noise's reverb still rings in the last 50 ms of its tail, and so does the crash's.
    auto ringsAt = [&] (double seconds)
    {
        const auto from = static_cast<size_t> (seconds * rate);
        return testsignals::rms (out[0], from, from + static_cast<size_t> (0.05 * rate));
    };
    EXPECT_GT (ringsAt (0.2 + tail - 0.1), 0.0);
    EXPECT_GT (ringsAt (4.0 + tail - 0.25 - 0.1), 0.0);
    EXPECT_GT (skippedBeforeCrash, 0);
    EXPECT_GT (harness.engine().getStatus().silentSamplesSkipped, skippedBeforeCrash);
}
