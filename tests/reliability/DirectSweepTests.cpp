// The sweep of block sizes, rates, layouts and qualities run on the processor
// itself, where the worker's builds are visible: no block size, however it
// changes from call to call, asks for a new stage, and the reverb's tail rings
// on across the changes. Whether a block rebuilds does not depend on its size,
// so every seventh size of the hosted sweep is enough.
#include "BlockSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "plugin/PluginProcessor.h"
#include "testsupport/BlockRendering.h"
#include "analysis/TestSignals.h"

namespace
{
// Offline, a block waits for any build asked for before it, so a rebuild
// shows in the build count as soon as the block that caused it is followed by
// another.
std::unique_ptr<EmberHollowReverbAudioProcessor> offlineProcessor()
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setNonRealtime (true);
    return processor;
}

// Runs one channel pair through in calls whose sizes are taken in turn from
// `sizes` (the last call shorter); stereo in and out.
std::vector<float> renderLeft (juce::AudioProcessor& processor, const std::vector<float>& input, const std::vector<int>& sizes)
{
    return blockrendering::renderInBlocks (processor, { input, input }, sizes)[0];
}
} // namespace

TEST (DirectSweep, BlockSizeChangesNeverRebuildAndOutputStaysFinite)
{
    auto processor = offlineProcessor();
    auto sizes = sweep::smallBlocks (7 * sweep::sizeStep());
    const size_t numSmall = sizes.size();
    sizes.insert (sizes.end(), std::begin (sweep::largerBlocks), std::end (sweep::largerBlocks));
    parameteraccess::setNormalised (*processor, ReverbParameter::length, 0.02f);
    juce::Random random (17);
    long blocks = 0;

    for (size_t r = 0; r < std::size (sweep::rates); ++r)
    {
        const double rate = sweep::rates[r];

        for (int channels : { 1, 2 })
        {
            // Each rate meets two of the qualities, the sweep all three at most rates.
            const int quality = 1 + static_cast<int> ((2 * r + static_cast<size_t> (channels)) % 3);
            sweep::setQuality (*processor, quality);
            ASSERT_TRUE (sweep::prepare (*processor, channels, rate));
            ASSERT_TRUE (sweep::processNoise (*processor, channels, 512, random));
            const auto before = processor->getEngineStatus();

            // The size changes with every call, from 0 up, and back down to the
            // small sizes after the larger ones.
            for (size_t s = 0; s < sizes.size(); ++s)
            {
                const int n = sizes[s];
                if (s >= numSmall && ! sweep::inTurn (s, r + static_cast<size_t> (channels), 3))
                    continue;

                ASSERT_TRUE (sweep::processNoise (*processor, channels, n, random)) << rate << " Hz, " << channels << " ch, " << n;
                ++blocks;
            }

            ASSERT_TRUE (sweep::processNoise (*processor, channels, 1, random));
            const auto after = processor->getEngineStatus();
            EXPECT_EQ (after.buildCount, before.buildCount) << rate << " Hz, " << channels << " ch";
            EXPECT_EQ (after.installed, before.installed);
            EXPECT_TRUE (after.settings == before.settings) << rate << " Hz, " << channels << " ch";
        }
    }

    std::cout << "swept " << blocks << " blocks directly\n";
}

TEST (DirectSweep, TheTailRingsOnAcrossBlockSizeChanges)
{
    // An impulse into a long, dense response (4 s, decaying by about 20 dB a
    // second), then silence, cut into calls whose size changes every call: the
    // output is that of steady calls of the prepared maximum, within 1e-6 of
    // its peak, and still rings a second later. One quality per rate, all
    // three across the rates.
    constexpr int maximumBlock = 4096;

    for (size_t r = 0; r < static_cast<size_t> (sweep::supportedRates); ++r)
    {
        if (! sweep::inTurn (r, 0, 2))
            continue;

        const double rate = sweep::rates[r];
        const int quality = 1 + static_cast<int> (r % 3);
        std::vector<float> impulse (static_cast<size_t> (rate));
        impulse[0] = 1.0f;
        std::vector<float> outputs[2];

        for (int run = 0; run < 2; ++run)
        {
            auto processor = offlineProcessor();
            parameteraccess::setNormalised (*processor, ReverbParameter::mix, 1.0f);
            parameteraccess::setNormalised (*processor, ReverbParameter::length, 1.0f);
            parameteraccess::setValue (*processor, ReverbParameter::type, 6);
            sweep::setQuality (*processor, quality);
            ASSERT_TRUE (sweep::prepare (*processor, 2, rate, maximumBlock));

            if (run == 0)
                outputs[run] = renderLeft (*processor, impulse, { maximumBlock });
            else
                outputs[run] = renderLeft (*processor, impulse, { 1, 4096, 17, 1000, 0, 64, 3001, 255, 4095, 2 });
        }

        float peak = 0.0f, difference = 0.0f;
        for (size_t i = 0; i < impulse.size(); ++i)
        {
            peak = std::max (peak, std::abs (outputs[0][i]));
            difference = std::max (difference, std::abs (outputs[0][i] - outputs[1][i]));
        }

        EXPECT_GT (peak, 0.0f) << rate << " Hz, quality " << quality;
        EXPECT_LE (difference, 1e-6f * peak) << rate << " Hz, quality " << quality;
        EXPECT_GT (testsignals::rms (outputs[1], impulse.size() - maximumBlock), 1e-6) << rate << " Hz, quality " << quality;
    }
}
