#pragma once

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "testsupport/TestSignals.h"
#include "testsupport/FftwReference.h"
#include "analysis/SignalAnalysis.h"

// Signals and measurements the tests of the player's controls share.
namespace playersignals
{
using Signal = std::vector<float>;

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// A plucked string (Karplus-Strong: a burst of noise circulating in a delay
// of one period through a two-point average and a loss), with its peak at
// `peak`. The burst is smoothed first, as a finger or a pick and a pickup
// soften the attack of a guitar's note: its energy lies in the first few
// harmonics, and the note darkens and fades as it decays.
inline Signal pluckedNote (double rate, double frequency, double seconds, double peak, unsigned seed = 7)
{
    const auto period = static_cast<size_t> (std::lround (rate / frequency));
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> loop (period);
    for (auto& v : loop)
        v = uniform (random);
    // Two one-pole low-passes at 1 kHz, run round the loop until they settle.
    const auto smoothing = static_cast<float> (1.0 - std::exp (-2.0 * testsignals::pi * 1000.0 / rate));
    for (int pass = 0; pass < 2; ++pass)
    {
        float state = 0.0f;
        for (size_t i = 0; i < 4 * period; ++i)
        {
            state += smoothing * (loop[i % period] - state);
            if (i >= 3 * period)
                loop[i % period] = state;
        }
    }

    Signal x (static_cast<size_t> (seconds * rate));
    size_t at = 0;
    for (auto& v : x)
    {
        const size_t next = (at + 1) % period;
        v = loop[at];
        loop[at] = 0.498f * (loop[at] + loop[next]);
        at = next;
    }

    const double scale = peak / testsignals::peak (x);
    for (auto& v : x)
        v = static_cast<float> (v * scale);
    return x;
}

inline Signal scaled (Signal x, double gain)
{
    for (auto& v : x)
        v = static_cast<float> (v * gain);
    return x;
}

// Energy between low and high (Hz).
inline double bandEnergy (const Signal& x, double rate, double low, double high)
{
    const size_t size = fftwreference::powerOfTwoAtLeast (x.size());
    const auto spectrum = analysis::spectrumOf (analysis::toSignal (x.data(), static_cast<int> (x.size())), size);
    double sum = 0.0;
    for (size_t k = 1; k < size / 2; ++k)
    {
        const double f = static_cast<double> (k) * rate / static_cast<double> (size);
        if (f >= low && f <= high)
            sum += std::norm (spectrum[k]);
    }
    return sum;
}

// Peak of what lies above `cutoff` (Hz) in x[from, to), relative to `reference`, in dB:
// a click spreads there, a low note and the filters' movement do not.
inline double levelAbove (const Signal& x, double rate, double cutoff, size_t from, size_t to, double reference)
{
    const auto all = analysis::toSignal (x.data(), static_cast<int> (x.size()));
    const auto low = analysis::lowPassed (all, rate, cutoff);
    double largest = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        largest = std::max (largest, std::abs (all[i] - low[i]));
    return decibels (largest / reference);
}
} // namespace playersignals
