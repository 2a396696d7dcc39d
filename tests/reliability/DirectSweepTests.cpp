// The sweep of block sizes, rates, layouts and qualities run on the processor
// itself, where the reload count is visible: a new size reloads exactly once,
// a steady one never. Whether a block reloads does not depend on its size
// below the piece length, so every seventh size of the hosted sweep is enough.
#include "BlockSweep.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "plugin/PluginProcessor.h"

TEST (DirectSweep, EachNewBlockSizeReloadsOnceAndASteadyOneNever)
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    auto sizes = sweep::smallBlocks (7 * sweep::sizeStep());
    const size_t numSmall = sizes.size();
    sizes.insert (sizes.end(), std::begin (sweep::largerBlocks), std::end (sweep::largerBlocks));
    sweep::setNormalised (*processor, sweep::length, 0.02f);
    juce::Random random (17);
    long blocks = 0;

    for (size_t r = 0; r < std::size (sweep::rates); ++r)
    {
        const double rate = sweep::rates[r];

        for (int channels : { 1, 2 })
        {
            ASSERT_TRUE (sweep::prepare (*processor, channels, rate));

            for (size_t s = 0; s < sizes.size(); ++s)
            {
                const int n = sizes[s];
                if (s >= numSmall && ! sweep::inTurn (s, r + static_cast<size_t> (channels), 3))
                    continue;

                sweep::setQuality (*processor, 1 + static_cast<int> ((s + r) % 3));

                const int before = processor->getReloadCount();
                ASSERT_TRUE (sweep::processNoise (*processor, channels, n, random)) << rate << " " << n;
                ASSERT_EQ (processor->getReloadCount(), before + (n > 0 ? 1 : 0)) << rate << " Hz, " << channels << " ch, " << n;

                ASSERT_TRUE (sweep::processNoise (*processor, channels, n, random)) << rate << " " << n;
                ASSERT_EQ (processor->getReloadCount(), before + (n > 0 ? 1 : 0)) << rate << " Hz, " << channels << " ch, steady " << n;
                blocks += 2;
            }
        }
    }

    std::cout << "swept " << blocks << " blocks directly\n";
}
