/*
 * Measures recorded or generated signals: arrival times per band, echo spacing, chirp compactness,
 * echo density, decay, spectrum and similarity. Most measures go through the frequency domain:
 * spectrumOf zero-pads and transforms, filtered weights the bins and transforms back, and the
 * public functions reduce the result to a few numbers. sampleAt turns times into sample positions
 * clamped to the signal, so the ranges cut with it stay inside. The functions share no state, and
 * times are in seconds, with rate in samples per second.
 */
#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "testsupport/FftwReference.h"
#include "testsupport/TestSignals.h"

namespace analysis
{
namespace
{
using fftwreference::Direction;
using fftwreference::powerOfTwoAtLeast;
using fftwreference::transform;
using testsignals::pi;

// Applies a real, zero-phase frequency weight; with `analytic` the negative
// frequencies are dropped and the result's magnitude is the envelope.
template <typename Weight>
Signal filtered (const Signal& signal, double rate, Weight weight, bool analytic)
{
    // Twice the length leaves silence after the signal. A zero-phase weight also spreads energy
    // before the start, which wraps to the buffer's end and is cut off with the padding.
    const size_t size = powerOfTwoAtLeast (signal.size() * 2);
    auto data = spectrumOf (signal, size);
    for (size_t k = 0; k < size; ++k)
    {
        // Bins above size / 2 hold the negative frequencies: with size 8 at 48 kHz, bin 6 is
        // weighted as 2 * 6000 = 12000 Hz.
        const bool negative = k > size / 2;
        const double frequency = (double) (negative ? size - k : k) * rate / (double) size;
        // Doubling the positive half makes up for the dropped one, so a sine's envelope keeps the
        // sine's amplitude.
        data[k] *= (analytic ? (negative ? 0.0 : 2.0) : 1.0) * weight (frequency);
    }
    transform (data, Direction::inverse);
    Signal result (signal.size());
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = analytic ? std::abs (data[i]) : data[i].real();
    return result;
}

double energyOf (const Signal& signal, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < std::min (to, signal.size()); ++i)
        sum += signal[i] * signal[i];
    return sum;
}

// The result may equal signal.size(), so it serves as an exclusive end but not always as an index.
size_t sampleAt (double seconds, double rate, const Signal& signal)
{
    return std::min (signal.size(), (size_t) std::max (0.0, std::round (seconds * rate)));
}
} // namespace

Signal toSignal (const float* samples, int length)
{
    return Signal (samples, samples + length);
}

// A signal shorter than size is padded with zeros, a longer one is cut.
Spectrum spectrumOf (const Signal& signal, size_t size)
{
    Spectrum data (size);
    for (size_t i = 0; i < std::min (size, signal.size()); ++i)
        data[i] = signal[i];
    transform (data, Direction::forward);
    return data;
}

Signal bandEnvelope (const Signal& signal, double rate, double centre, double width)
{
    // Half a width from the centre is 1.1774 deviations, where the weight is exp(-0.693) = 0.5, so
    // width is the band's full width at half height.
    const double deviation = width / 2.3548;
    return filtered (
        signal, rate, [=] (double f) { return std::exp (-0.5 * (f - centre) * (f - centre) / (deviation * deviation)); }, true);
}

double onsetTime (const Signal& signal, double rate, double levelDb)
{
    double peak = 0.0;
    for (const double v : signal)
        peak = std::max (peak, std::abs (v));
    // The threshold is relative to the peak: a levelDb of -20 gives a tenth of it. For silence it
    // is 0, so the first sample already meets it and the onset is 0.
    const double threshold = peak * std::pow (10.0, levelDb / 20.0);
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) >= threshold)
            return (double) i / rate;
    return 0.0;
}

Dispersion dispersion (const Signal& signal, double rate, double transition, double window)
{
    static const double fractions[] = { 0.3, 0.5, 0.7, 0.8, 0.85, 0.9 };
    // The extra 50 ms let the filter see what follows the window, so the cut does not disturb the
    // envelope near its end. The search below stops at end.
    const Signal head (signal.begin(), signal.begin() + (long) sampleAt (window + 0.05, rate, signal));
    const size_t end = sampleAt (window, rate, head);

    Dispersion result;
    for (const double fraction : fractions)
    {
        const double centre = fraction * transition;
        // A twelfth of an octave around the centre: at 2000 Hz, 0.05777 * 2000 = 115.5 Hz.
        const double width = centre * (std::pow (2.0, 1.0 / 24.0) - std::pow (2.0, -1.0 / 24.0));
        const auto envelope = bandEnvelope (head, rate, centre, width);
        const double highest = *std::max_element (envelope.begin(), envelope.begin() + (long) end);
        // The arrivals of a tank's springs overlap in a narrow band, so the first
        // arrival's peak is placed from its leading edge: the crossing of a fifth of
        // the band's highest level (below what one of three equal springs reaches
        // alone) plus the rise time to the peak of the band's Gaussian time response.
        size_t i = 0;
        while (i < end && envelope[i] < 0.2 * highest)
            ++i;
        // A Gaussian band's time response is Gaussian too, with deviation 1 / (2 pi * frequency
        // deviation): 3.24 ms for a width of 115.5 Hz. It falls to a fifth of its peak 1.794
        // deviations away, here 5.8 ms, which is the rise time added below.
        const double timeDeviation = 2.3548 / (2.0 * pi * width);
        result.times.push_back ((double) i / rate + std::sqrt (2.0 * std::log (5.0)) * timeDeviation);
    }
    for (size_t k = 1; k < result.times.size(); ++k)
        result.risingSteps += result.times[k] > result.times[k - 1] ? 1 : 0;
    // The indices follow the order of fractions: this is the arrival at 0.85 of the transition
    // minus that at 0.3. The band at 0.9 counts only towards risingSteps.
    result.spread = result.times[4] - result.times[0];
    return result;
}

EchoPeriod echoPeriod (const Signal& signal, double rate, double minLag, double maxLag)
{
    // Passes everything up to 1300 Hz and fades to nothing at 1500 Hz along a half cosine, with
    // 0.5 at 1400 Hz.
    auto envelope = filtered (
        signal, rate, [] (double f) { return f < 1300.0 ? 1.0 : (f < 1500.0 ? 0.5 * (1.0 + std::cos (pi * (f - 1300.0) / 200.0)) : 0.0); },
        true);

    // Flatten the decay: divide by the RMS of a centred 100 ms window.
    const auto half = (size_t) (0.05 * rate);
    const size_t start = sampleAt (onsetTime (signal, rate), rate, signal);
    const size_t end = std::min (envelope.size(), start + (size_t) (1.5 * rate));
    // cumulative[i] is the energy before sample i, so the energy of any window is one subtraction.
    std::vector<double> cumulative (envelope.size() + 1, 0.0);
    for (size_t i = 0; i < envelope.size(); ++i)
        cumulative[i + 1] = cumulative[i] + envelope[i] * envelope[i];
    Signal flat;
    for (size_t i = start; i < end; ++i)
    {
        // Near the ends the window shrinks, and the division uses its actual length. The tiny
        // constant below keeps silent stretches from dividing by zero.
        const size_t from = i > half ? i - half : 0, to = std::min (envelope.size(), i + half);
        flat.push_back (envelope[i] / std::sqrt ((cumulative[to] - cumulative[from]) / (double) (to - from) + 1.0e-30));
    }
    // An envelope is never negative, so without removing its mean it would correlate strongly at
    // every lag and hide the echoes.
    const double mean = std::accumulate (flat.begin(), flat.end(), 0.0) / (double) flat.size();
    for (auto& v : flat)
        v -= mean;

    // The inverse transform of the power spectrum is the autocorrelation. Padding to twice the
    // length keeps its circular wrap away from the lags read below.
    auto data = spectrumOf (flat, powerOfTwoAtLeast (flat.size() * 2));
    for (auto& v : data)
        v = std::norm (v);
    transform (data, Direction::inverse);

    EchoPeriod result;
    for (auto lag = (size_t) (minLag * rate); lag <= (size_t) (maxLag * rate) && lag < flat.size(); ++lag)
    {
        // Dividing by lag zero, the total energy, cancels the signal's level and the transform's
        // scale. Longer lags sum fewer products and so score a little lower; on equal values the
        // shorter lag stays.
        const double value = data[lag].real() / data[0].real();
        if (value > result.height)
            result = { (double) lag / rate, value };
    }
    return result;
}

// Runs the signal backwards through a cascade of allpass sections, which turns their delays into
// advances and so undoes a matching chirp. The result is the crest factor after over that before:
// above 1, the energy has drawn together into sharper peaks.
double dechirpGain (const Signal& signal, double rate, double transition, double coefficient, int sections, double window)
{
    const double stretch = rate / (2.0 * transition);
    // Taking one off the rounded stretch leaves a fraction between 0.5 and 1.5 for the first-order
    // allpass. At 48 kHz and a transition of 4200 Hz, the stretch 5.714 gives whole = 5, fraction
    // = 0.714 and a coefficient of 0.167.
    const int whole = (int) std::lround (stretch) - 1;
    const double fraction = stretch - whole;
    const double fractionCoefficient = (1.0 - fraction) / (1.0 + fraction);

    // Later samples cannot move into the window by more than the cascade's delay;
    // leading silence keeps what moves before the start.
    Signal head ((size_t) (0.1 * rate), 0.0);
    head.insert (head.end(), signal.begin(), signal.begin() + (long) sampleAt (window + 0.2, rate, signal));
    window += 0.1;
    Signal reversed (head.rbegin(), head.rend());
    for (int s = 0; s < sections; ++s)
    {
        // (a1 + D) / (1 + a1 D), D = z^-whole (a2 + z^-1) / (1 + a2 z^-1), direct recursion.
        Signal w (reversed.size(), 0.0), d (reversed.size(), 0.0);
        for (size_t n = 0; n < reversed.size(); ++n)
        {
            // The recursion needs whole to be at least 1, as w[n] is only computed after d[n].
            const double u = n >= (size_t) whole ? w[n - (size_t) whole] : 0.0;
            const double uPrevious = n >= (size_t) whole + 1 ? w[n - (size_t) whole - 1] : 0.0;
            d[n] = fractionCoefficient * u + uPrevious - (n > 0 ? fractionCoefficient * d[n - 1] : 0.0);
            w[n] = reversed[n] - coefficient * d[n];
            reversed[n] = coefficient * w[n] + d[n];
        }
    }
    const Signal dechirped (reversed.rbegin(), reversed.rend());

    const auto crest = [&] (const Signal& x)
    {
        // window already includes the 0.1 s of leading silence, so both signals are measured over
        // the same stretch.
        const size_t end = sampleAt (window, rate, x);
        double peak = 0.0;
        for (size_t i = 0; i < end; ++i)
            peak = std::max (peak, std::abs (x[i]));
        return peak / std::sqrt (energyOf (x, 0, end) / (double) end);
    };
    return crest (dechirped) / crest (head);
}

double echoDensity (const Signal& signal, double rate, double from, double to)
{
    // Abel and Huang: Hann-weighted share of samples beyond the weighted standard
    // deviation, over the share a Gaussian signal would have.
    const auto span = (size_t) (0.02 * rate);
    std::vector<double> weight (span);
    double weightSum = 0.0;
    // The half-sample offset makes the window symmetric and keeps its end weights above zero.
    for (size_t i = 0; i < span; ++i)
        weightSum += weight[i] = 0.5 * (1.0 - std::cos (2.0 * pi * ((double) i + 0.5) / (double) span));
    const double expected = std::erfc (1.0 / std::sqrt (2.0));
    double sum = 0.0;
    int count = 0;
    for (double centre = from; centre < to; centre += 0.002, ++count)
    {
        // The window's samples, zero outside the signal.
        const long start = (long) std::llround (centre * rate) - (long) span / 2;
        Signal part (span, 0.0);
        double power = 0.0;
        for (size_t i = 0; i < span; ++i)
        {
            const long n = start + (long) i;
            part[i] = n >= 0 && n < (long) signal.size() ? signal[(size_t) n] : 0.0;
            power += weight[i] * part[i] * part[i];
        }
        const double deviation = std::sqrt (power / weightSum);
        double above = 0.0;
        // The deviation is taken about zero, not the mean. A silent window adds nothing but still
        // counts in the average.
        for (size_t i = 0; i < span; ++i)
            above += std::abs (part[i]) > deviation && deviation > 0.0 ? weight[i] : 0.0;
        sum += above / weightSum / expected;
    }
    return count > 0 ? sum / count : 0.0;
}

double decayTime (const Signal& signal, double rate, double centre, double end)
{
    // One octave around the centre: 707 to 1414 Hz for 1000 Hz.
    const double low = centre / std::sqrt (2.0), high = centre * std::sqrt (2.0);
    const auto band = filtered (
        signal, rate, [=] (double f) { return f >= low && f <= high ? 1.0 : 0.0; }, false);

    const size_t last = sampleAt (end, rate, band);
    std::vector<double> curve (last);
    double tail = 0.0;
    // Summing backwards gives the energy still to come at each sample, a curve that never rises
    // and so fits a line better than the squared signal.
    for (size_t i = last; i-- > 0;)
        curve[i] = (tail += band[i] * band[i]);

    // Least-squares line through the curve in dB between -10 and -30 dB.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < last; ++i)
    {
        const double level = 10.0 * std::log10 (curve[i] / curve[0] + 1.0e-300);
        if (level <= -10.0 && level >= -30.0)
        {
            const double t = (double) i / rate;
            n += 1;
            sx += t;
            sy += level;
            sxx += t * t;
            sxy += t * level;
        }
    }
    // A line needs two points; 0 means no decay could be measured.
    if (n < 2)
        return 0.0;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // The slope is in dB per second, so -30 gives 2 s for a fall of 60 dB.
    return -60.0 / slope;
}

double bandEnergyFraction (const Signal& signal, double rate, double low, double high)
{
    const size_t size = powerOfTwoAtLeast (signal.size());
    const auto data = spectrumOf (signal, size);
    double inside = 0.0, total = 0.0;
    for (size_t k = 0; k <= size / 2; ++k)
    {
        const double frequency = (double) k * rate / (double) size, power = std::norm (data[k]);
        total += power;
        inside += frequency >= low && frequency <= high ? power : 0.0;
    }
    return inside / total;
}

double spectralCentroid (const Signal& signal, double rate, double from, double to)
{
    const size_t start = sampleAt (from, rate, signal), end = sampleAt (to, rate, signal);
    const Signal part (signal.begin() + (long) start, signal.begin() + (long) end);
    const size_t size = powerOfTwoAtLeast (part.size());
    const auto data = spectrumOf (part, size);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 0; k <= size / 2; ++k)
    {
        const double power = std::norm (data[k]);
        weighted += power * (double) k * rate / (double) size;
        total += power;
    }
    return weighted / total;
}

double peakCrossCorrelation (const Signal& a, const Signal& b, double rate, double span)
{
    const Signal x (a.begin(), a.begin() + (long) sampleAt (span, rate, a));
    const Signal y (b.begin(), b.begin() + (long) sampleAt (span, rate, b));
    // Room for both lengths keeps positive and negative lags apart; the negative ones land at the
    // buffer's end, and the peak search covers both.
    const size_t size = powerOfTwoAtLeast (x.size() + y.size());
    auto product = spectrumOf (x, size);
    const auto other = spectrumOf (y, size);
    for (size_t k = 0; k < size; ++k)
        product[k] *= std::conj (other[k]);
    transform (product, Direction::inverse);
    double peak = 0.0;
    for (const auto& v : product)
        peak = std::max (peak, std::abs (v.real()));
    // The peak's absolute value is used, so neither a shift, an inverted sign nor a different gain
    // lowers the match.
    return peak / std::sqrt (energyOf (x, 0, x.size()) * energyOf (y, 0, y.size()));
}

Signal decayingNoise (size_t length, double rate, double t60, std::uint64_t seed)
{
    // Gaussian (Box-Muller), so that filtering does not change its peak statistics.
    std::uint64_t state = seed;
    const auto uniform = [&state]
    {
        // The unsigned overflow is the generator's modulus. The half step below keeps the value
        // above zero, where the logarithm is finite.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return ((double) (state >> 11) + 0.5) * (1.0 / 9007199254740992.0);
    };
    Signal noise (length);
    for (size_t i = 0; i < length; ++i)
    {
        const double gaussian = std::sqrt (-2.0 * std::log (uniform())) * std::cos (2.0 * pi * uniform());
        // The exponent reaches -3 at t60, a thousandth of the amplitude or -60 dB.
        noise[i] = gaussian * std::pow (10.0, -3.0 * (double) i / rate / t60);
    }
    return noise;
}
} // namespace analysis
