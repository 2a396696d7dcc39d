// Dwell through the engine's wet path: the level it keeps, the drip it adds,
// what it folds back, and what it delays.
#include <gtest/gtest.h>

#include <cstdio>

#include "PlayerSignals.h"
#include "ReverbHarness.h"

namespace
{
using namespace playersignals;

Reverb::Block wetWithDwell (float dwell)
{
    Reverb::Block block;
    block.mix = 1.0f;
    block.controls.dwell = dwell;
    return block;
}

ReverbHarness::Signal wetOf (const ReverbHarness::Signal& x, double rate, const Reverb::Response& response, float dwell)
{
    ReverbHarness harness (rate, 1, response, wetWithDwell (dwell));
    return harness.render (x, wetWithDwell (dwell));
}

const float dwellSteps[] = { 0.25f, 0.5f, 0.75f, 1.0f };
} // namespace

TEST (Dwell, KeepsTheWetLevelAtLowLevelsAndNeverRaisesItMuch)
{
    constexpr double rate = 44100.0;
    const auto note = pluckedNote (rate, 110.0, 1.0, 1.0);
    const auto tank = ReverbHarness::builtIn (2);

    for (double levelDb = -60.0; levelDb <= 6.0; levelDb += 6.0)
    {
        const auto x = scaled (note, std::pow (10.0, levelDb / 20.0));
        const double clean = testsignals::rms (wetOf (x, rate, tank, 0.0f));

        for (float dwell : dwellSteps)
        {
            const double change = decibels (testsignals::rms (wetOf (x, rate, tank, dwell)) / clean);
            std::printf ("figure: dwell %.2f, note peak %+5.1f dBFS: wet level %+6.2f dB\n", dwell, levelDb, change);
            EXPECT_LE (change, 6.0) << levelDb << " dBFS, dwell " << dwell;
            if (levelDb <= -40.0)
            {
                EXPECT_LE (std::abs (change), 2.0) << levelDb << " dBFS, dwell " << dwell;
            }
        }
    }
}

TEST (Dwell, PushingItAddsDripAboveTheNote)
{
    // The 2-5 kHz energy of the wet against its 100-500 Hz energy, for a
    // plucked note at -12 dBFS, rises with dwell.
    constexpr double rate = 44100.0;
    const auto note = pluckedNote (rate, 196.0, 1.5, std::pow (10.0, -12.0 / 20.0));

    for (int type : { 2, 17 })
    {
        const auto tank = ReverbHarness::builtIn (type);
        auto dripOf = [&] (float dwell)
        {
            const auto wet = wetOf (note, rate, tank, dwell);
            return 10.0 * std::log10 (bandEnergy (wet, rate, 2000.0, 5000.0) / bandEnergy (wet, rate, 100.0, 500.0));
        };

        const double clean = dripOf (0.0f);
        double previous = clean;
        for (float dwell : dwellSteps)
        {
            const double drip = dripOf (dwell);
            std::printf ("figure: type %d, dwell %.2f: 2-5 kHz to 100-500 Hz %+6.2f dB (%+5.2f dB on dwell 0)\n", type, dwell, drip,
                         drip - clean);
            EXPECT_GT (drip, previous) << "type " << type << ", dwell " << dwell;
            previous = drip;
        }
        EXPECT_GE (previous - clean, 6.0) << "type " << type;
    }
}

TEST (Dwell, FoldsNothingBackFromAHighNote)
{
    // A sine at -6 dBFS at full dwell, through a response of one sample:
    // everything but the sine's harmonics (and DC, from the curve's asymmetry)
    // lies at least 70 dB below the sine. At 5 kHz the low-pass in front of
    // the curve keeps the drive low; at 2.5 kHz the curve is driven hard and
    // only its anti-aliasing keeps the harmonics above the band from folding.
    for (const double frequency : { 5000.0, 2500.0 })
    for (const double rate : { 44100.0, 48000.0 })
    {
        constexpr size_t analysed = 1 << 16;
        const auto x = testsignals::sine (static_cast<int> (analysed + 4096), frequency / rate, 0.5);
        const auto wet = wetOf (x, rate, ReverbHarness::oneSampleResponse (rate), 1.0f);

        // Blackman-Harris window (sidelobes below -92 dB) over the settled part.
        analysis::Signal windowed (analysed);
        for (size_t n = 0; n < analysed; ++n)
        {
            const double phase = 2.0 * testsignals::pi * static_cast<double> (n) / static_cast<double> (analysed);
            const double w = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2 * phase) - 0.01168 * std::cos (3 * phase);
            windowed[n] = w * wet[n + 4096];
        }
        const auto spectrum = analysis::spectrumOf (windowed, analysed);
        const double binHz = rate / static_cast<double> (analysed);

        auto nearHarmonic = [&] (double f)
        {
            for (double h = 0.0; h <= rate / 2; h += frequency)
                if (std::abs (f - h) <= 8 * binHz)
                    return true;
            return false;
        };

        double fundamental = 0.0, worst = 0.0, worstHz = 0.0;
        for (size_t k = 0; k <= analysed / 2; ++k)
        {
            const double f = static_cast<double> (k) * binHz, level = std::abs (spectrum[k]);
            if (std::abs (f - frequency) <= 8 * binHz)
                fundamental = std::max (fundamental, level);
            else if (! nearHarmonic (f) && level > worst)
                worst = level, worstHz = f;
        }

        const double relative = decibels (worst / fundamental);
        std::printf ("figure: %.0f Hz, %.0f Hz at -6 dBFS, dwell 1: worst non-harmonic %.1f dB at %.0f Hz\n", rate, frequency, relative, worstHz);
        EXPECT_LE (relative, -70.0) << frequency << " Hz at " << rate << " Hz";
    }
}

TEST (Dwell, DelaysTheWetByAtMostOneSample)
{
    constexpr double rate = 48000.0;
    const auto x = testsignals::noise (8192, 3, 0.01f);
    const auto one = ReverbHarness::oneSampleResponse (rate);
    const auto clean = analysis::toSignal (wetOf (x, rate, one, 0.0f).data(), 8192);
    const auto driven = analysis::toSignal (wetOf (x, rate, one, 1.0f).data(), 8192);

    // Where the driven wet lines up best with the clean one, in half samples.
    double best = -1.0;
    int bestLag = 0;
    for (int lag = -4; lag <= 4; ++lag)
    {
        double sum = 0.0;
        for (int n = 8; n < 8184; ++n)
            sum += clean[static_cast<size_t> (n)] * driven[static_cast<size_t> (n + lag)];
        if (sum > best)
            best = sum, bestLag = lag;
    }
    EXPECT_GE (bestLag, 0);
    EXPECT_LE (bestLag, 1);
}
