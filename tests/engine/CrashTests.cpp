// Kicking the tank through the engine's wet path: how loud a crash is, that
// it repeats where it should and differs where it should, and that it is heard
// in the wet only.
#include <gtest/gtest.h>

#include <cstdio>

#include "PlayerSignals.h"
#include "ReverbHarness.h"

namespace
{
using namespace playersignals;

// Silence in, one crash at `at` (stream sample) of strength 1.
ReverbHarness::BlockFor crashAt (long at, float mix = 1.0f, float strength = 1.0f)
{
    return [=] (long start, int count)
    {
        Reverb::Block block;
        block.mix = mix;
        if (at >= start && at < start + count)
            block.crash = { static_cast<int> (at - start), strength };
        return block;
    };
}

// The normalised correlation of two stretches of equal length.
double correlation (const float* a, const float* b, int length)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < length; ++i)
        ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
    return ab / std::sqrt (aa * bb);
}
} // namespace

TEST (Crash, AtFullStrengthPeaksLoudButBelowFullScaleInEveryTank)
{
    constexpr double rate = 48000.0;
    constexpr int crashes = 8;
    const long spacing = static_cast<long> (rate);
    double quietest = 1.0, loudest = 0.0;

    for (int quality : { 1, 3 })
    for (int type = 1; type <= 38; ++type)
    {
        // Crashes a second apart: as many draws of the details.
        ReverbHarness harness (rate, 2, ReverbHarness::builtIn (type, quality));
        auto blockFor = [&] (long start, int count)
        {
            const long next = ((start + spacing - 1) / spacing) * spacing;
            return crashAt (next) (start, count);
        };
        const ReverbHarness::Signal silence (static_cast<size_t> (crashes * spacing));
        const auto out = harness.render ({ silence, silence }, { 512 }, blockFor);

        for (int crash = 0; crash < crashes; ++crash)
        {
            double level = 0.0;
            for (const auto& channel : out)
                for (long i = crash * spacing; i < (crash + 1) * spacing; ++i)
                    level = std::max (level, static_cast<double> (std::abs (channel[static_cast<size_t> (i)])));
            quietest = std::min (quietest, level);
            loudest = std::max (loudest, level);
        }
    }

    std::printf ("figure: crash peaks at strength 1, mix 1, 38 types x Low and High x 8 crashes: %.1f to %.1f dBFS\n",
                 decibels (quietest), decibels (loudest));
    EXPECT_LT (loudest, 1.0);
    EXPECT_GT (quietest, std::pow (10.0, -16.0 / 20.0));
}

TEST (Crash, RepeatsForTheSameTriggerAndSeedAndDiffersFromCrashToCrash)
{
    // Through a response of one sample the wet is the burst itself.
    constexpr double rate = 44100.0;
    constexpr long first = 1000, second = 30000, burst = 2646; // 60 ms
    const auto one = ReverbHarness::oneSampleResponse (rate);
    auto twoCrashes = [&] (long start, int count)
    {
        auto block = crashAt (first) (start, count);
        if (block.crash.offset < 0)
            block = crashAt (second) (start, count);
        return block;
    };
    auto render = [&] (std::uint32_t seed, const std::vector<int>& sizes)
    {
        Reverb::Block start;
        start.mix = 1.0f;
        start.crashSeed = seed;
        ReverbHarness harness (rate, 1, one, start);
        return harness.render ({ ReverbHarness::Signal (40000) }, sizes, twoCrashes)[0];
    };

    const auto a = render (5, { 512 });
    EXPECT_EQ (a, render (5, { 1, 17, 300, 0, 4096, 64 }));

    const double crashToCrash = correlation (a.data() + first, a.data() + second, burst);
    const auto otherSeed = render (6, { 512 });
    const double seedToSeed = correlation (a.data() + first, otherSeed.data() + first, burst);
    const double peakRatio = decibels (testsignals::peak (std::vector<float> (a.begin() + second, a.begin() + second + burst))
                                       / testsignals::peak (std::vector<float> (a.begin() + first, a.begin() + first + burst)));
    std::printf ("figure: two crashes of one stream: correlation %.3f, second peak %+.1f dB on the first; two seeds: correlation %.3f\n",
                 crashToCrash, peakRatio, seedToSeed);
    EXPECT_LT (std::abs (crashToCrash), 0.3);
    EXPECT_LT (std::abs (seedToSeed), 0.3);
    EXPECT_GT (testsignals::peak (a), 0.1);
}

TEST (Crash, OneThatIsNotHeardStillCounts)
{
    // A crash at mix 0 (where the wet path stands still) makes no sound, and
    // the next one sounds as it would have after a heard one.
    constexpr double rate = 44100.0;
    const auto one = ReverbHarness::oneSampleResponse (rate);
    auto render = [&] (float firstMix)
    {
        ReverbHarness harness (rate, 1, one, [&] { Reverb::Block b; b.mix = firstMix; return b; }());
        return harness.render ({ ReverbHarness::Signal (30000) }, { 256 }, [&] (long start, int count)
                               { return start < 10000 ? crashAt (1000, firstMix) (start, count) : crashAt (20000) (start, count); })[0];
    };

    const auto heard = render (1.0f), unheard = render (0.0f);
    EXPECT_EQ (testsignals::peak (std::vector<float> (unheard.begin(), unheard.begin() + 10000)), 0.0);
    EXPECT_EQ (std::vector<float> (heard.begin() + 20000, heard.end()), std::vector<float> (unheard.begin() + 20000, unheard.end()));
}
