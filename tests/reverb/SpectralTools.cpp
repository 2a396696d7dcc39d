/*
 * Measures signals through FFTs and direct sums. Band energy is the plain sum of squares taken
 * after the brick-wall filter, and the alignment search uses the same sum to normalise its peak.
 * The functions share no state, and each transform is padded to a power of two.
 */
#include "SpectralTools.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "testsupport/FftwReference.h"
#include "testsupport/TestSignals.h"

namespace spectral
{
namespace
{
using fftwreference::powerOfTwoAtLeast;
using fftwreference::realSignal;
using fftwreference::realSpectrum;
} // namespace

Signal toSignal (const std::vector<float>& samples)
{
    return Signal (samples.begin(), samples.end());
}

Signal bandLimited (const Signal& signal, double rate, double low, double high)
{
    // Padding to twice the length lets much of the filter's ringing fall past the end, where the
    // resize drops it, instead of wrapping onto the start.
    const size_t size = powerOfTwoAtLeast (signal.size() * 2);
    auto spectrum = realSpectrum (signal, size);

    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        // Bin k lies at k * rate / size: at 48 kHz and size 4096, bin 100 is 1171.875 Hz. Both
        // band edges are kept.
        const double f = static_cast<double> (k) * rate / static_cast<double> (size);
        if (f < low || f > high)
            spectrum[k] = 0.0;
    }

    auto out = realSignal (spectrum, size);
    out.resize (signal.size());
    return out;
}

double energy (const Signal& signal)
{
    double sum = 0.0;
    for (double x : signal)
        sum += x * x;
    return sum;
}

double bandEnergy (const Signal& signal, double rate, double low, double high)
{
    return energy (bandLimited (signal, rate, low, high));
}

Alignment bestAlignment (const Signal& a, const Signal& b, int maxLag)
{
    // Leaves room for the largest lag without wrap-around: 1000 samples and maxLag 100 need 1101,
    // so 2048.
    const size_t size = powerOfTwoAtLeast (std::max (a.size(), b.size()) + static_cast<size_t> (maxLag) + 1);
    auto fa = realSpectrum (a, size);
    auto fb = realSpectrum (b, size);

    // Conjugating a's spectrum makes the product a cross-correlation that peaks at a positive lag
    // when b is the later one.
    for (size_t k = 0; k < fa.size(); ++k)
        fb[k] *= std::conj (fa[k]);

    const auto correlation = realSignal (fb, size);
    Alignment best;
    double bestValue = -1.0e300;

    for (int lag = 0; lag <= maxLag; ++lag)
    {
        const double value = correlation[static_cast<size_t> (lag)];
        // A strict comparison keeps the smallest lag on a tie.
        if (value > bestValue)
        {
            bestValue = value;
            best.lag = lag;
        }
    }

    const double norm = std::sqrt (energy (a) * energy (b));
    // Silence in either signal gives 0 rather than a division by zero.
    best.correlation = norm > 0.0 ? bestValue / norm : 0.0;
    return best;
}

double sineAmplitude (const Signal& signal, double rate, double frequency, size_t from)
{
    double c = 0.0, s = 0.0;
    size_t count = 0;
    const double w = 2.0 * testsignals::pi * frequency / rate;

    for (size_t i = from; i < signal.size(); ++i, ++count)
    {
        c += signal[i] * std::cos (w * static_cast<double> (i));
        s += signal[i] * std::sin (w * static_cast<double> (i));
    }

    // Over whole cycles a sine of amplitude A projects to A * count / 2, hence the factor 2.
    // Starting at or past the end gives 0.
    return count > 0 ? 2.0 * std::sqrt (c * c + s * s) / static_cast<double> (count) : 0.0;
}
} // namespace spectral
