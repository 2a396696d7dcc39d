// Pre-delay and low cut through the engine's wet path: how exactly the delay
// lands and the tail it adds, and the high-pass's response.
#include <gtest/gtest.h>

#include <cstdio>

#include "PlayerSignals.h"
#include "ReverbHarness.h"

namespace
{
using namespace playersignals;

Reverb::Block wetWith (double preDelaySeconds, float lowCutHz)
{
    Reverb::Block block;
    block.mix = 1.0f;
    block.controls.preDelaySeconds = preDelaySeconds;
    block.controls.lowCutHz = lowCutHz;
    return block;
}

ReverbHarness::Signal wetOf (const ReverbHarness::Signal& x, double rate, const Reverb::Block& block)
{
    ReverbHarness harness (rate, 1, ReverbHarness::oneSampleResponse (rate), block);
    return harness.render (x, block);
}
} // namespace

TEST (PreDelay, DelaysTheWetByWholeSamplesOfTheSetRateAndLengthensTheTail)
{
    // An impulse, then silence (which the chain skips once it may): the
    // delayed wet is the undelayed one moved by the delay, at every host rate.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const int factor = rate > 50000.0 ? static_cast<int> (rate / 48000.0) : 1;
        const int setRate = static_cast<int> (rate) / factor;
        ReverbHarness::Signal x (static_cast<size_t> (0.4 * rate));
        x[64] = 1.0f;
        const auto undelayed = wetOf (x, rate, wetWith (0.0, 0.0f));
        ASSERT_GT (testsignals::peak (undelayed), 0.1); // the converters spread the impulse above the set rate

        for (double seconds : { 0.001, 0.1, 0.25 })
        {
            const int shift = static_cast<int> (std::lround (seconds * setRate)) * factor;
            const auto delayed = wetOf (x, rate, wetWith (seconds, 0.0f));
            double largestError = testsignals::peak (std::vector<float> (delayed.begin(), delayed.begin() + shift));
            for (size_t i = static_cast<size_t> (shift); i < x.size(); ++i)
                largestError = std::max (largestError, static_cast<double> (std::abs (delayed[i] - undelayed[i - static_cast<size_t> (shift)])));

            std::printf ("figure: %.0f Hz, pre-delay %.3f s: %d host samples (%.4f ms off), largest error %.1e\n", rate, seconds, shift,
                         1000.0 * (shift / rate - seconds), largestError);
            EXPECT_LE (largestError, 1.0e-6 * testsignals::peak (undelayed)) << rate << " Hz, " << seconds << " s";
        }
    }

    ReverbHarness harness (48000.0, 2, ReverbHarness::builtIn (2), wetWith (0.2, 0.0f));
    const double tail = harness.engine().getTailSeconds();
    harness.render ({ 0.0f }, wetWith (0.0, 0.0f));
    EXPECT_NEAR (tail - harness.engine().getTailSeconds(), 0.2, 1.0e-9);
}

TEST (LowCut, IsATwelveDecibelPerOctaveHighPassAtEverySetting)
{
    // Gains of sines against a second-order Butterworth high-pass, at a set
    // rate and at a host rate twice one.
    for (double rate : { 44100.0, 96000.0 })
        for (float cutoff : { 40.0f, 100.0f, 1000.0f })
            for (double ratio : { 0.25, 0.5, 1.0, 2.0, 8.0 })
            {
                const double f = cutoff * ratio;
                const auto x = testsignals::sine (static_cast<int> (rate), f / rate, 0.25);
                const auto y = wetOf (x, rate, wetWith (0.0, cutoff));
                const auto clean = wetOf (x, rate, wetWith (0.0, 0.0f));
                const auto settled = static_cast<size_t> (rate / 2);
                const double gain = decibels (testsignals::rms (y, settled) / testsignals::rms (clean, settled));
                const double expected = decibels (ratio * ratio / std::sqrt (1.0 + std::pow (ratio, 4)));
                std::printf ("figure: %.0f Hz, low cut %4.0f Hz: %7.1f Hz at %+6.2f dB (Butterworth %+6.2f dB)\n", rate, cutoff, f, gain,
                             expected);
                EXPECT_NEAR (gain, expected, 0.3) << rate << " Hz, cut " << cutoff << ", " << f << " Hz";
            }
}
