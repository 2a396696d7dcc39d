// The built module driven as hosts drive it: every block size at every rate,
// blocks that must not restart the reverb, steady or changing in size, a burst
// of non-finite input, and instances and play cycles coming and going.
#include "BlockSweep.h"
#include "HostedFixture.h"
#include "testsupport/BlockRendering.h"
#include "analysis/TestSignals.h"

#include <cmath>
#include <iostream>
#include <iterator>

namespace
{
using blockrendering::Channels;

// Runs the input through in blocks of `block` samples (the last one shorter);
// channels in = channels out.
Channels render (juce::AudioProcessor& plugin, const Channels& input, int block)
{
    return blockrendering::renderInBlocks (plugin, input, { block });
}

using testsignals::rms;

Channels noise (int channels, int length, int seed)
{
    return testsignals::noiseChannels (channels, length, static_cast<unsigned> (seed), 0.25f);
}

void setType (juce::AudioProcessor& plugin, int type)
{
    parameteraccess::setValue (plugin, ReverbParameter::type, type);
}
} // namespace

using HostedSweepTest = HostedPluginTest;

TEST_F (HostedSweepTest, EveryBlockSizeAtEveryRateLayoutAndQualityStaysFinite)
{
    const auto small = sweep::smallBlocks (sweep::sizeStep());
    juce::Random random (11);
    long blocks = 0;
    long long samples = 0;

    for (size_t r = 0; r < std::size (sweep::rates); ++r)
    {
        const double rate = sweep::rates[r];
        auto plugin = load (rate, 512);
        ASSERT_NE (plugin, nullptr);

        for (int channels : { 1, 2 })
        {
            ASSERT_TRUE (sweep::prepare (*plugin, channels, rate)) << rate << " Hz, " << channels << " ch";

            auto check = [&] (int quality, int n)
            {
                sweep::setQuality (*plugin, quality);
                const bool finite = sweep::processNoise (*plugin, channels, n, random);
                ++blocks;
                samples += n;
                return finite;
            };

            // Up to 4096 the quality moves on with every size (and starts
            // elsewhere at each rate), so across the rates each size meets each
            // quality; a short response keeps the reload of each new size cheap.
            parameteraccess::setNormalised (*plugin, ReverbParameter::length, 0.02f);
            for (int n : small)
                ASSERT_TRUE (check (1 + static_cast<int> ((static_cast<size_t> (n) + r) % 3), n)) << rate << " Hz, " << channels << " ch, " << n;

            // Long blocks, cut into pieces inside: every quality, the whole response.
            parameteraccess::setNormalised (*plugin, ReverbParameter::length, 1.0f);
            for (int quality = 1; quality <= 3; ++quality)
                for (size_t i = 0; i < std::size (sweep::largerBlocks); ++i)
                {
                    if (! sweep::inTurn (i, r + static_cast<size_t> (quality), 3))
                        continue;

                    ASSERT_TRUE (check (quality, sweep::largerBlocks[i]))
                        << rate << " Hz, " << channels << " ch, quality " << quality << ", " << sweep::largerBlocks[i];
                }
        }
    }

    std::cout << "swept " << blocks << " blocks, " << samples << " samples per channel (size step " << sweep::sizeStep() << ")\n";
    RecordProperty ("blocks", static_cast<int> (blocks));
}

TEST_F (HostedSweepTest, BlocksOfAnySizeKeepTheTailRinging)
{
    // A reload starts the engines with empty accumulators, so the response to
    // an impulse would stop. The module does not show its builds; its tail
    // does: a dense response of 4 s, decaying by about 20 dB a second, still
    // rings after one to three seconds of steady blocks, and goes on unchanged
    // through a change of block size.
    const int sizes[] = { 64, 441, 4096, 20000, 65536 };

    for (int r = 0; r < sweep::supportedRates; ++r)
    {
        const double rate = sweep::rates[r];
        auto plugin = load (rate, 512);
        ASSERT_NE (plugin, nullptr);
        parameteraccess::setNormalised (*plugin, ReverbParameter::mix, 1.0f);
        parameteraccess::setNormalised (*plugin, ReverbParameter::length, 1.0f);
        setType (*plugin, 6);

        for (int quality = 1; quality <= 3; ++quality)
        {
            if (! sweep::inTurn (static_cast<size_t> (quality), static_cast<size_t> (r), 3))
                continue;

            for (size_t s = 0; s < std::size (sizes); ++s)
            {
                if (! sweep::inTurn (s, static_cast<size_t> (r + quality), std::size (sizes)))
                    continue;

                // At low rates the largest blocks last longer than the
                // response: there is no block boundary inside the tail to test.
                const int n = sizes[s];
                if (2 * n > 3 * static_cast<int> (rate))
                    continue;

                sweep::setQuality (*plugin, quality);
                ASSERT_TRUE (sweep::prepare (*plugin, 2, rate));

                const int length = ((std::max (2 * n, static_cast<int> (rate)) + n - 1) / n) * n;
                Channels impulse (2, std::vector<float> (static_cast<size_t> (length)));
                impulse[0][0] = impulse[1][0] = 1.0f;
                const auto out = render (*plugin, impulse, n);

                const auto lastBlock = static_cast<size_t> (length - std::min (n, 4096));
                for (size_t c = 0; c < 2; ++c)
                    EXPECT_GT (rms (out[c], lastBlock, out[c].size()), 1e-6) << rate << " Hz, quality " << quality << ", " << n << ", channel " << c;
            }
        }

        if (rate == 44100.0)
        {
            // A size change in the middle leaves the tail as it was: the second
            // half equals that of a steady run, within 1e-6 of the run's peak.
            Channels impulse (2, std::vector<float> (44100));
            impulse[0][0] = impulse[1][0] = 1.0f;
            const Channels first { { impulse[0].begin(), impulse[0].begin() + 22050 }, { impulse[1].begin(), impulse[1].begin() + 22050 } };
            const Channels second { { impulse[0].begin() + 22050, impulse[0].end() }, { impulse[1].begin() + 22050, impulse[1].end() } };

            ASSERT_TRUE (sweep::prepare (*plugin, 2, rate));
            const auto steady = render (*plugin, impulse, 441);
            ASSERT_TRUE (sweep::prepare (*plugin, 2, rate));
            render (*plugin, first, 441);
            const auto after = render (*plugin, second, 490);

            for (size_t c = 0; c < 2; ++c)
            {
                float peak = 0.0f, difference = 0.0f;
                for (float x : steady[c])
                    peak = std::max (peak, std::abs (x));
                for (size_t i = 0; i < 22050; ++i)
                    difference = std::max (difference, std::abs (after[c][i] - steady[c][22050 + i]));
                EXPECT_GT (rms (after[c], 11025, 22050), 1e-6) << "a new block size restarts the tail";
                EXPECT_LE (difference, 1e-6f * peak) << "channel " << c;
            }
        }
    }
}

TEST_F (HostedSweepTest, WetOutputRecoversFromANonFiniteBurst)
{
    // Three blocks of NaN and infinities in the middle of noise, wet only. The
    // dry share passes them on (0 x NaN is NaN), but nothing may stay in the
    // reverb: from the end of the burst on, the output is finite within the
    // response's length and in fact equals a run that had silence in its place.
    constexpr int block = 512;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (int r = 0; r < sweep::supportedRates; ++r)
    {
        const double rate = sweep::rates[r];
        const int burstStart = 16 * block, burstEnd = burstStart + 3 * block;
        const int total = std::max (static_cast<int> (rate), burstEnd + static_cast<int> (rate / 2)); // a second, or half a second after the burst
        const float length = 0.1f;                   // 0.4 s of response
        const auto responseEnd = static_cast<size_t> (burstEnd) + static_cast<size_t> (lengthSeconds (length) * rate);

        for (int quality = 1; quality <= 3; ++quality)
        {
            if (! sweep::inTurn (static_cast<size_t> (quality), static_cast<size_t> (r), 3))
                continue;

            auto input = noise (2, total, r * 3 + quality);
            auto silenced = input;
            for (int i = burstStart; i < burstEnd; ++i)
                for (size_t c = 0; c < 2; ++c)
                {
                    input[c][static_cast<size_t> (i)] = bad[(static_cast<size_t> (i) + c) % 3];
                    silenced[c][static_cast<size_t> (i)] = 0.0f;
                }

            Channels outputs[2];
            for (int run = 0; run < 2; ++run)
            {
                auto plugin = load (rate, block);
                ASSERT_NE (plugin, nullptr);
                parameteraccess::setNormalised (*plugin, ReverbParameter::mix, 1.0f);
                parameteraccess::setValue (*plugin, ReverbParameter::length, length);
                sweep::setQuality (*plugin, quality);
                ASSERT_TRUE (sweep::prepare (*plugin, 2, rate, block));
                outputs[run] = render (*plugin, run == 0 ? input : silenced, block);
            }

            for (size_t c = 0; c < 2; ++c)
            {
                const auto& out = outputs[0][c];
                const auto finiteFrom = std::find_if (out.rbegin(), out.rend(), [] (float x) { return ! std::isfinite (x); });
                EXPECT_LE (static_cast<size_t> (out.rend() - finiteFrom), responseEnd) << rate << " Hz, quality " << quality;
                EXPECT_TRUE (std::equal (out.begin() + burstEnd, out.end(), outputs[1][c].begin() + burstEnd))
                    << rate << " Hz, quality " << quality << ", channel " << c;
                EXPECT_GT (rms (out, static_cast<size_t> (burstEnd), out.size()), 0.01) << "the reverb goes on";
            }
        }
    }
}

using HostedLifecycleTest = HostedPluginTest;

TEST_F (HostedLifecycleTest, ManyInstancesComeAndGo)
{
    // Groups of instances live side by side, each processing at its own rate
    // and block size, and are destroyed in another order than made.
    const int rounds = sweep::reduced() ? 3 : 10;
    juce::Random random (3);
    int made = 0;

    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> alive;

        for (int k = 0; k < 4; ++k, ++made)
        {
            const double rate = sweep::rates[static_cast<size_t> (made) % std::size (sweep::rates)];
            const int block = 32 << (made % 6);
            alive.push_back (load (rate, block));
            ASSERT_NE (alive.back(), nullptr);
            ASSERT_TRUE (sweep::prepare (*alive.back(), 1 + made % 2, rate, block));
            for (int b = 0; b < 3; ++b)
                ASSERT_TRUE (sweep::processNoise (*alive.back(), 1 + made % 2, block, random)) << rate << " " << block;
        }

        alive.erase (alive.begin() + 1);
        alive.pop_back();
    }

    std::cout << made << " instances created and destroyed\n";
}

TEST_F (HostedLifecycleTest, PrepareReleaseCyclesLeaveNothingBehind)
{
    // One instance through many play cycles with changing rates, layouts and
    // block sizes (and blocks of other sizes in between) ends up exactly like a
    // fresh instance prepared once: the same output for the same input.
    const int cycles = sweep::reduced() ? 12 : 60;
    const int blocks[] = { 1, 16, 100, 512, 1024, 3000, 8192, 16384 };
    juce::Random random (5);

    auto veteran = load (44100, 512);
    ASSERT_NE (veteran, nullptr);
    parameteraccess::setNormalised (*veteran, ReverbParameter::mix, 0.7f);
    parameteraccess::setNormalised (*veteran, ReverbParameter::tone, 0.2f);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const double rate = sweep::rates[static_cast<size_t> (cycle) % std::size (sweep::rates)];
        const int block = blocks[static_cast<size_t> (cycle * 5) % std::size (blocks)];
        const int channels = 1 + (cycle / 3) % 2;
        ASSERT_TRUE (sweep::prepare (*veteran, channels, rate, block));
        sweep::setQuality (*veteran, 1 + cycle % 3);

        for (int n : { block, block / 2, block })
            ASSERT_TRUE (sweep::processNoise (*veteran, channels, n, random)) << cycle;

        veteran->releaseResources();
    }

    auto fresh = load (96000, 256);
    ASSERT_NE (fresh, nullptr);
    for (auto* plugin : { veteran.get(), fresh.get() })
    {
        parameteraccess::setNormalised (*plugin, ReverbParameter::mix, 0.7f);
        parameteraccess::setNormalised (*plugin, ReverbParameter::tone, 0.2f);
        sweep::setQuality (*plugin, 2);
        ASSERT_TRUE (sweep::prepare (*plugin, 2, 96000, 256));
    }

    const auto input = noise (2, 48000, 9);
    const auto a = render (*veteran, input, 256);
    const auto b = render (*fresh, input, 256);
    EXPECT_EQ (a, b);
    EXPECT_GT (rms (a[0], 24000, 48000), 0.01);
}
