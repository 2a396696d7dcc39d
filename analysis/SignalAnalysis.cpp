/*
 * Measures impulse responses and other signals by level, brightness, timing and decay, and
 * synthesises the noise and the sung phrase they are tried with. Band measurements either sum the
 * bins of a spectrum from spectrumOf or filter the whole signal through a zero-phase weight and
 * read the result in time. Times in seconds become sample indices in sampleAt, which clamps them
 * to the signal. DecayLine turns levels into T60 for both decay measures, and GaussianSource feeds
 * both noise generators. The functions share no mutable state, so they can be called in any order.
 */
#include "analysis/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/FftwReference.h"
#include "analysis/TestSignals.h"

namespace analysis
{
namespace
{
using fftwreference::Direction;
using fftwreference::powerOfTwoAtLeast;
using fftwreference::realSignal;
using fftwreference::realSpectrum;
using fftwreference::transform;
using testsignals::pi;

// Applies a real, zero-phase frequency weight; with `analytic` the negative
// frequencies are dropped and the result's magnitude is the envelope.
template <typename Weight>
Signal filtered (const Signal& signal, double rate, Weight weight, bool analytic)
{
    // At least twice the length, because a zero-phase filter rings both ways: what spreads before
    // sample 0 wraps into the padding at the end, which is dropped, instead of onto the signal's
    // tail.
    const size_t size = powerOfTwoAtLeast (signal.size() * 2);
    auto data = spectrumOf (signal, size);
    for (size_t k = 0; k < size; ++k)
    {
        const bool negative = k > size / 2;
        // Bins above size / 2 are the negative frequencies, so the weight sees their distance from
        // zero. With 8 bins at 8 kHz, bin 6 counts as 2 kHz, like bin 2.
        const double frequency = (double) (negative ? size - k : k) * rate / (double) size;
        // A sine's amplitude is split equally between its positive and negative bins. Doubling the
        // kept half makes up for the dropped one, so a passed sine of amplitude 0.5 has an
        // envelope of 0.5.
        data[k] *= (analytic ? (negative ? 0.0 : 2.0) : 1.0) * weight (frequency);
    }
    transform (data, Direction::inverse);
    Signal result (signal.size());
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = analytic ? std::abs (data[i]) : data[i].real();
    return result;
}

// Nearest sample to a time, held between 0 and signal.size(). The upper limit is one past the last
// sample, so the result can serve as the end of a range but must not be used as an index
// unchecked.
size_t sampleAt (double seconds, double rate, const Signal& signal)
{
    return std::min (signal.size(), (size_t) std::max (0.0, std::round (seconds * rate)));
}

// Least-squares line through levels in dB against time in s: the T60 its
// slope gives (0 for fewer than two points).
class DecayLine
{
public:
    // Only running sums are kept, so a line through every sample of a long response needs no
    // storage.
    void add (double t, double level)
    {
        n += 1;
        sx += t;
        sy += level;
        sxx += t * t;
        sxy += t * level;
    }

    double decayTime() const
    {
        if (n < 2)
            return 0.0;
        // The slope is in dB per second and needs at least two different times. Points (0 s, 0 dB)
        // and (1 s, -30 dB) give (2 * -30 - 1 * -30) / (2 * 1 - 1) = -30, hence a T60 of 2 s. A
        // rising level gives a negative time.
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        return -60.0 / slope;
    }

private:
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
};
} // namespace

// Sum of squares over the half-open range from `from` to `to`. An end past the signal is clamped,
// and an empty or reversed range gives 0, so callers may ask for stretches beyond the last sample.
double energyOf (const Signal& signal, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < std::min (to, signal.size()); ++i)
        sum += signal[i] * signal[i];
    return sum;
}

Signal toSignal (const float* samples, int length)
{
    return Signal (samples, samples + length);
}

// All `size` bins, negative frequencies included and not scaled, of the signal cut or zero-padded
// to `size`. Powers taken from it grow with the transform size, so compare them only within one
// spectrum or as ratios.
Spectrum spectrumOf (const Signal& signal, size_t size)
{
    Spectrum data (size);
    for (size_t i = 0; i < std::min (size, signal.size()); ++i)
        data[i] = signal[i];
    transform (data, Direction::forward);
    return data;
}

// Envelope of a Gaussian band whose full width at half height is `width`: 2.3548 is 2 sqrt (2 ln
// 2), the ratio of that width to the standard deviation. At centre + width / 2 the weight is
// therefore 0.5. A Gaussian has no side lobes in time that could pass for early arrivals.
Signal bandEnvelope (const Signal& signal, double rate, double centre, double width)
{
    const double deviation = width / 2.3548;
    return filtered (
        signal, rate, [=] (double f) { return std::exp (-0.5 * (f - centre) * (f - centre) / (deviation * deviation)); }, true);
}

// A sharp cut that keeps the cutoff itself. Zero phase leaves arrival times where they were,
// though the edge rings on both sides of a transient.
Signal lowPassed (const Signal& signal, double rate, double cutoff)
{
    return filtered (
        signal, rate, [cutoff] (double f) { return f <= cutoff ? 1.0 : 0.0; }, false);
}

namespace
{
// The octave around `centre`, cut sharply (zero phase).
Signal octaveBand (const Signal& signal, double rate, double centre)
{
    // Half an octave to each side: 353.6 to 707.1 Hz around 500 Hz.
    const double low = centre / std::sqrt (2.0), high = centre * std::sqrt (2.0);
    return filtered (
        signal, rate, [=] (double f) { return f >= low && f <= high ? 1.0 : 0.0; }, false);
}

// Power of the spectrum bins between two frequencies.
double bandPower (const Spectrum& data, double rate, double low, double high)
{
    // The bin width follows from data.size(), so this needs the full spectrum of spectrumOf, not
    // the half that realSpectrum returns. Rounding the low end up and the high end down keeps only
    // bins inside the band: at 48 kHz and 4096 points, 353.6 to 707.1 Hz is bins 31 to 60.
    const double binWidth = rate / (double) data.size();
    double sum = 0.0;
    for (auto k = (size_t) std::ceil (low / binWidth); k <= std::min (data.size() / 2, (size_t) (high / binWidth)); ++k)
        sum += std::norm (data[k]);
    return sum;
}
} // namespace

// Compares the total power of two octaves, not the power per Hz. A flat spectrum therefore reads
// +6 dB at 2 kHz against 500 Hz, the octave being four times as wide, while pink noise reads about
// 0 dB.
double octaveLevel (const Signal& signal, double rate, double centre, double reference)
{
    const auto data = spectrumOf (signal, powerOfTwoAtLeast (signal.size()));
    const double root2 = std::sqrt (2.0);
    return 10.0 * std::log10 (bandPower (data, rate, centre / root2, centre * root2)
                              / bandPower (data, rate, reference / root2, reference * root2));
}

// Slides a third-octave band up in steps of a 24th of an octave and returns the highest centre
// still within dropDb of the loudest band. A dip further down does not end the search.
double upperEdge (const Signal& signal, double rate, double dropDb)
{
    const auto data = spectrumOf (signal, powerOfTwoAtLeast (signal.size()));
    const double sixth = std::pow (2.0, 1.0 / 6.0);
    std::vector<double> frequencies, levels;
    // Stops where the band's upper edge would reach half the sample rate, so that no band is
    // measured only in part.
    for (double f = 50.0; f * sixth < rate / 2.0; f *= std::pow (2.0, 1.0 / 24.0))
    {
        frequencies.push_back (f);
        // Mean power per bin, so that wider bands at the top do not count more.
        const double bins = std::max (1.0, (f * sixth - f / sixth) * (double) data.size() / rate);
        // The tiny offset keeps the logarithm finite for a band without power.
        levels.push_back (10.0 * std::log10 (bandPower (data, rate, f / sixth, f * sixth) / bins + 1.0e-300));
    }
    const double highest = *std::max_element (levels.begin(), levels.end());
    double edge = frequencies.front();
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] >= highest - dropDb)
            edge = frequencies[i];
    // Each later match has replaced the earlier one, so this is the topmost band that passes.
    return edge;
}

// Time of the first sample that reaches levelDb relative to the peak; -20 dB means a tenth of it.
// An empty or silent signal gives 0, the latter because its threshold is 0 and the first sample
// meets it.
double onsetTime (const Signal& signal, double rate, double levelDb)
{
    const double threshold = peakOf (signal) * std::pow (10.0, levelDb / 20.0);
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) >= threshold)
            return (double) i / rate;
    return 0.0;
}

double firstArrival (const Signal& signal, double rate, double centre, double width, double window)
{
    // 50 ms beyond the window are kept so that the cut's effect on the filtered band falls mostly
    // outside the searched part.
    const Signal head (signal.begin(), signal.begin() + (long) sampleAt (window + 0.05, rate, signal));
    const size_t end = sampleAt (window, rate, head);
    const auto envelope = bandEnvelope (head, rate, centre, width);
    // The window must cover at least one sample, since the maximum of an empty range cannot be
    // read. As the highest level lies inside it, the search below finds its crossing before `end`.
    const double highest = *std::max_element (envelope.begin(), envelope.begin() + (long) end);
    // The arrivals of a tank's springs overlap in a narrow band, so the first
    // arrival's peak is placed from its leading edge: the crossing of a fifth of
    // the band's highest level (below what one of three equal springs reaches
    // alone) plus the rise time to the peak of the band's Gaussian time response.
    size_t i = 0;
    while (i < end && envelope[i] < 0.2 * highest)
        ++i;
    // A Gaussian band of standard deviation s in Hz has a time response of deviation 1 / (2 pi s),
    // which climbs from a fifth of its peak to the peak in sqrt (2 ln 5), or 1.79, deviations. A
    // width of 176.8 Hz gives 2.12 ms and a rise of 3.8 ms; a narrower band adds more.
    const double timeDeviation = 2.3548 / (2.0 * pi * width);
    return (double) i / rate + std::sqrt (2.0 * std::log (5.0)) * timeDeviation;
}

// Highest level of the band before `time`, in dB relative to its highest level within `window`. A
// tenth reads -20 dB. With nothing before `time` the small offset sets the floor at -240 dB
// instead of minus infinity.
double levelBefore (const Signal& signal, double rate, double centre, double width, double time, double window)
{
    const Signal head (signal.begin(), signal.begin() + (long) sampleAt (window + 0.05, rate, signal));
    const auto envelope = bandEnvelope (head, rate, centre, width);
    const auto begin = envelope.begin();
    const double highest = *std::max_element (begin, begin + (long) sampleAt (window, rate, head));
    const auto before = (long) sampleAt (time, rate, head);
    const double ahead = before > 0 ? *std::max_element (begin, begin + before) : 0.0;
    return 20.0 * std::log10 (ahead / highest + 1.0e-12);
}

// Times the first arrival in narrow bands at rising fractions of the transition frequency, to show
// how much later the higher ones come.
Dispersion dispersion (const Signal& signal, double rate, double transition, double window)
{
    static const double fractions[] = { 0.3, 0.5, 0.7, 0.8, 0.85, 0.9 };
    Dispersion result;
    for (const double fraction : fractions)
    {
        const double centre = fraction * transition;
        // A twelfth of an octave, about 5.8 % of the centre. The width scales with the centre, so
        // the rise time that firstArrival adds shrinks towards the top.
        const double width = centre * (std::pow (2.0, 1.0 / 24.0) - std::pow (2.0, -1.0 / 24.0));
        result.times.push_back (firstArrival (signal, rate, centre, width, window));
    }
    // Counts neighbours that arrive strictly later than the band below, at most 5 for the six
    // fractions.
    for (size_t k = 1; k < result.times.size(); ++k)
        result.risingSteps += result.times[k] > result.times[k - 1] ? 1 : 0;
    // Indices 4 and 0 are the fractions 0.85 and 0.3; the band at 0.9 counts only towards the
    // rising steps. Changing the table means changing these indices too.
    result.spread = result.times[4] - result.times[0];
    return result;
}

// How unevenly the sound below 1.5 kHz dies away: the range in dB between the 10th and 90th
// percentile of 2 ms levels around their straight-line decay.
double envelopeSpread (const Signal& signal, double rate, double from, double to)
{
    const auto envelope = filtered (
        signal, rate, [] (double f) { return f < 1500.0 ? 1.0 : 0.0; }, true);
    const auto step = (size_t) std::lround (0.002 * rate);
    std::vector<double> times, levels;
    // Only whole steps are taken. From 0.1 to 0.4 s at 48 kHz that is 150 steps of 96 samples; a
    // shorter signal yields fewer, as sampleAt clamps both ends.
    for (size_t i = sampleAt (from, rate, envelope); i + step <= sampleAt (to, rate, envelope); i += step)
    {
        times.push_back ((double) i / rate);
        levels.push_back (10.0 * std::log10 (energyOf (envelope, i, i + step) / (double) step + 1.0e-30));
    }
    // Fewer than ten steps, 20 ms, are too few for percentiles to mean anything.
    if (levels.size() < 10)
        return 0.0;

    // Least-squares line through the levels: the decay, which is not spread.
    const double n = (double) levels.size();
    const double meanTime = std::accumulate (times.begin(), times.end(), 0.0) / n;
    const double meanLevel = std::accumulate (levels.begin(), levels.end(), 0.0) / n;
    double covariance = 0.0, variance = 0.0;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        covariance += (times[i] - meanTime) * (levels[i] - meanLevel);
        variance += (times[i] - meanTime) * (times[i] - meanTime);
    }
    const double slope = covariance / variance;
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] -= meanLevel + slope * (times[i] - meanTime);

    std::sort (levels.begin(), levels.end());
    // Takes the nearest rank without interpolation: of 150 sorted levels, 0.9 picks index 134 and
    // 0.1 index 15. Leaving out the outer tenths keeps single peaks and gaps from setting the
    // result.
    const auto percentile = [&levels] (double share) { return levels[(size_t) std::lround (share * (double) (levels.size() - 1))]; };
    return percentile (0.9) - percentile (0.1);
}

// Finds the lag at which the envelope best repeats, by autocorrelation. The order matters: the
// decay is flattened and the mean removed first, since either would raise the correlation at short
// lags whether or not there are echoes.
EchoPeriod echoPeriod (const Signal& signal, double rate, double minLag, double maxLag)
{
    // The band ends in a half-cosine slope from 1 at 1300 Hz through 0.5 at 1400 Hz to 0 at 1500
    // Hz, which rings less than a sharp cut; ringing would show as a false period.
    auto envelope = filtered (
        signal, rate, [] (double f) { return f < 1300.0 ? 1.0 : (f < 1500.0 ? 0.5 * (1.0 + std::cos (pi * (f - 1300.0) / 200.0)) : 0.0); },
        true);

    // Flatten the decay: divide by the RMS of a centred 100 ms window.
    const auto half = (size_t) (0.05 * rate);
    const size_t start = sampleAt (onsetTime (signal, rate), rate, signal);
    const size_t end = std::min (envelope.size(), start + (size_t) (1.5 * rate));
    // Running sums of squares: the energy of any window is the difference of two entries, so each
    // sample's RMS costs the same whatever the window length.
    std::vector<double> cumulative (envelope.size() + 1, 0.0);
    for (size_t i = 0; i < envelope.size(); ++i)
        cumulative[i + 1] = cumulative[i] + envelope[i] * envelope[i];
    Signal flat;
    for (size_t i = start; i < end; ++i)
    {
        // Near the ends the window is clipped and its energy divided by the samples really in it,
        // so the flattening does not sag there.
        const size_t from = i > half ? i - half : 0, to = std::min (envelope.size(), i + half);
        flat.push_back (envelope[i] / std::sqrt ((cumulative[to] - cumulative[from]) / (double) (to - from) + 1.0e-30));
    }
    const double mean = std::accumulate (flat.begin(), flat.end(), 0.0) / (double) flat.size();
    for (auto& v : flat)
        v -= mean;

    // The inverse transform of the power spectrum is the autocorrelation. Padding to twice the
    // length keeps large lags from wrapping onto small ones.
    auto data = spectrumOf (flat, powerOfTwoAtLeast (flat.size() * 2));
    for (auto& v : data)
        v = std::norm (v);
    transform (data, Direction::inverse);

    EchoPeriod result;
    // Values are relative to lag 0, where the correlation is 1, so minLag must leave out lag 0 or
    // it wins. The overlap shrinks with the lag and is not corrected for, which favours the
    // shorter of two equally good periods; equal values also keep the shorter.
    for (auto lag = (size_t) (minLag * rate); lag <= (size_t) (maxLag * rate) && lag < flat.size(); ++lag)
    {
        const double value = data[lag].real() / data[0].real();
        if (value > result.height)
            result = { (double) lag / rate, value };
    }
    return result;
}

// Runs a cascade of stretched all-pass sections backwards in time to undo a spring's dispersion,
// and returns how much the crest factor grows. Above 1, the cascade has drawn the energy together
// into sharper peaks.
double dechirpGain (const Signal& signal, double rate, double transition, double coefficient, int sections, double window)
{
    const double stretch = rate / (2.0 * transition);
    // The stretch is split into whole samples and a rest between 0.5 and 1.5, which a first-order
    // all-pass supplies. At 48 kHz and a 4400 Hz transition the stretch is 5.45: 4 whole samples,
    // a rest of 1.45 and a coefficient of -0.185.
    const int whole = (int) std::lround (stretch) - 1;
    const double fraction = stretch - whole;
    const double fractionCoefficient = (1.0 - fraction) / (1.0 + fraction);

    // Later samples cannot move into the window by more than the cascade's delay;
    // leading silence keeps what moves before the start.
    // Only the band the spring disperses: a dark tank's bass, nearly undispersed,
    // would otherwise set the crest factor on both sides.
    const auto dispersed = filtered (
        signal, rate, [transition] (double f) { return f >= 0.25 * transition ? 1.0 : 0.0; }, false);
    Signal head ((size_t) (0.1 * rate), 0.0);
    head.insert (head.end(), dispersed.begin(), dispersed.begin() + (long) sampleAt (window + 0.2, rate, dispersed));
    // The added silence moves the signal 0.1 s later, so the end of the window moves along.
    window += 0.1;
    // Filtering the reversed signal and reversing it back applies the opposite phase: what the
    // cascade would delay is advanced.
    Signal reversed (head.rbegin(), head.rend());
    for (int s = 0; s < sections; ++s)
    {
        // (a1 + D) / (1 + a1 D), D = z^-whole (a2 + z^-1) / (1 + a2 z^-1), direct recursion.
        Signal w (reversed.size(), 0.0), d (reversed.size(), 0.0);
        // Within a sample, d comes first, then w, then the output, which overwrites the input for
        // the next section. d reads w at least `whole` samples back, so `whole` must be 1 or more:
        // the transition may be at most a third of the rate.
        for (size_t n = 0; n < reversed.size(); ++n)
        {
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
        const size_t end = sampleAt (window, rate, x);
        double peak = 0.0;
        for (size_t i = 0; i < end; ++i)
            peak = std::max (peak, std::abs (x[i]));
        return peak / std::sqrt (energyOf (x, 0, end) / (double) end);
    };
    // All-pass sections keep the energy, so apart from what crosses the window's end, the ratio
    // shows the change in peak height.
    return crest (dechirped) / crest (head);
}

double echoDensity (const Signal& signal, double rate, double from, double to)
{
    // Abel and Huang: Hann-weighted share of samples beyond the weighted standard
    // deviation, over the share a Gaussian signal would have.
    const auto span = (size_t) (0.02 * rate);
    std::vector<double> weight (span);
    double weightSum = 0.0;
    for (size_t i = 0; i < span; ++i)
        weightSum += weight[i] = 0.5 * (1.0 - std::cos (2.0 * pi * ((double) i + 0.5) / (double) span));
    // About 0.317, the share of Gaussian samples beyond one standard deviation. Dense, noise-like
    // sound thus gives about 1 and a few separate echoes much less.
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
        for (size_t i = 0; i < span; ++i)
            above += std::abs (part[i]) > deviation && deviation > 0.0 ? weight[i] : 0.0;
        sum += above / weightSum / expected;
    }
    return count > 0 ? sum / count : 0.0;
}

// T60 of an octave by backward integration: each point of the curve is the energy still to come
// before `end`, which falls much more smoothly than the signal itself.
double decayTime (const Signal& signal, double rate, double centre, double end)
{
    const auto band = octaveBand (signal, rate, centre);

    const size_t last = sampleAt (end, rate, band);
    std::vector<double> curve (last);
    double tail = 0.0;
    // Summed from the end, so curve[0] holds the total and serves as the 0 dB reference.
    for (size_t i = last; i-- > 0;)
        curve[i] = (tail += band[i] * band[i]);

    // Least-squares line through the curve in dB between -10 and -30 dB.
    DecayLine line;
    for (size_t i = 0; i < last; ++i)
    {
        const double level = 10.0 * std::log10 (curve[i] / curve[0] + 1.0e-300);
        if (level <= -10.0 && level >= -30.0)
            line.add ((double) i / rate, level);
    }
    // The fitted 20 dB are extrapolated to 60: a fall from -10 to -30 dB in 0.5 s gives 1.5 s. A
    // curve with fewer than two points in that range gives 0.
    return line.decayTime();
}

// T60 from the energy of successive periods, for echoes with gaps between them. A loop of 0.3 s
// that loses 6 dB per pass falls 20 dB per second, a T60 of 3 s. The period must be positive.
double decayPerRepeat (const Signal& signal, double rate, double centre, double period, double end)
{
    const auto band = octaveBand (signal, rate, centre);

    DecayLine line;
    double first = 0.0;
    // Starts one period in, leaving out what comes before the first repeat, and takes only periods
    // that end by `end`, since a part of one would read as extra loss.
    for (int repeat = 1; (repeat + 1) * period <= end; ++repeat)
    {
        const double energy = energyOf (band, sampleAt (repeat * period, rate, band), sampleAt ((repeat + 1) * period, rate, band));
        first = repeat == 1 ? energy : first;
        const double level = 10.0 * std::log10 (energy / first + 1.0e-300);
        // Stops at the first repeat more than 30 dB down, so later ones cannot bend the line even
        // if they are louder.
        if (level < -30.0)
            break;
        line.add (repeat * period, level);
    }
    return line.decayTime();
}

double bandEnergyFraction (const Signal& signal, double rate, double low, double high)
{
    const size_t size = powerOfTwoAtLeast (signal.size());
    const auto data = spectrumOf (signal, size);
    double inside = 0.0, total = 0.0;
    // The negative frequencies of a real signal mirror the positive ones, so the lower half of the
    // bins is enough for a ratio.
    for (size_t k = 0; k <= size / 2; ++k)
    {
        const double frequency = (double) k * rate / (double) size, power = std::norm (data[k]);
        total += power;
        inside += frequency >= low && frequency <= high ? power : 0.0;
    }
    return inside / total;
}

// Mean frequency weighted by power between two times: equal power at 1 and 3 kHz gives 2 kHz.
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

// Highest similarity of the two openings at any shift, from 0 to 1. The sign is ignored, so an
// inverted, scaled or shifted copy that stays within the span still gives 1.
double peakCrossCorrelation (const Signal& a, const Signal& b, double rate, double span)
{
    const Signal x (a.begin(), a.begin() + (long) sampleAt (span, rate, a));
    const Signal y (b.begin(), b.begin() + (long) sampleAt (span, rate, b));
    // Room for both lengths, so that positive and negative shifts do not overlap; the negative
    // ones stand at the end of the buffer.
    const size_t size = powerOfTwoAtLeast (x.size() + y.size());
    auto product = spectrumOf (x, size);
    const auto other = spectrumOf (y, size);
    for (size_t k = 0; k < size; ++k)
        product[k] *= std::conj (other[k]);
    transform (product, Direction::inverse);
    double peak = 0.0;
    for (const auto& v : product)
        peak = std::max (peak, std::abs (v.real()));
    return peak / std::sqrt (energyOf (x, 0, x.size()) * energyOf (y, 0, y.size()));
}

double brightnessBetween (const Signal& signal, double rate, double split, double from, double to)
{
    return brightnessOver (signal, rate, split, { from }, to - from);
}

// Power from `split` to 8 kHz over that of the octave at 500 Hz, in dB. Powers are summed over the
// stretches before the ratio is taken, so loud stretches count for more than faint ones. One that
// starts past the end is empty and adds nothing.
double brightnessOver (const Signal& signal, double rate, double split, const std::vector<double>& starts, double length)
{
    const double root2 = std::sqrt (2.0);
    double high = 0.0, middle = 0.0;
    for (const double from : starts)
    {
        const size_t start = sampleAt (from, rate, signal), end = sampleAt (from + length, rate, signal);
        const Signal part (signal.begin() + (long) start, signal.begin() + (long) end);
        const auto data = spectrumOf (part, powerOfTwoAtLeast (part.size()));
        high += bandPower (data, rate, split, 8000.0);
        middle += bandPower (data, rate, 500.0 / root2, 500.0 * root2);
    }
    return 10.0 * std::log10 (high / middle);
}

namespace
{
// A seeded Gaussian source (Box-Muller), the same on every platform.
class GaussianSource
{
public:
    explicit GaussianSource (std::uint64_t seed) : state (seed) {}

    double next()
    {
        // Two statements fix the order of the draws: the radius uses the first, the angle the
        // second. In a single expression the order would be up to the compiler and the sequence
        // could differ.
        const double radius = std::sqrt (-2.0 * std::log (uniform()));
        return radius * std::cos (2.0 * pi * uniform());
    }

private:
    double uniform()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits fill a double's precision. The added half keeps the value above 0, where
        // the logarithm in next() would be infinite.
        return ((double) (state >> 11) + 0.5) * (1.0 / 9007199254740992.0);
    }

    std::uint64_t state;
};
} // namespace

// Noise that repeats seamlessly every `length` samples, with an RMS of 1, so the RMS after a
// filter is directly the filter's gain.
Signal periodicPinkNoise (size_t length, double rate, std::uint64_t seed)
{
    GaussianSource source (seed);
    Signal white (length);
    for (auto& v : white)
        v = source.next();
    auto data = spectrumOf (white, length);
    const double top = std::min (20000.0, rate / 2.0);
    for (size_t k = 0; k < length; ++k)
    {
        // Bins k and length - k get the same weight, which keeps the result real.
        const double frequency = (double) std::min (k, length - k) * rate / (double) length;
        // Amplitude falls with the root of frequency, so power falls as 1 / f and each octave
        // within the limits holds the same power. The 20 Hz limit also keeps bin 0 from dividing
        // by zero.
        data[k] *= frequency >= 20.0 && frequency <= top ? 1.0 / std::sqrt (frequency) : 0.0;
    }
    transform (data, Direction::inverse);
    Signal pink (length);
    for (size_t i = 0; i < length; ++i)
        pink[i] = data[i].real();
    const double scale = 1.0 / rmsOf (pink);
    for (auto& v : pink)
        v *= scale;
    return pink;
}

// One period of the steady state: the response's tail wraps round to the start, as if the input
// had always been playing. A response longer than the period is cut to it.
Signal circularConvolution (const Signal& periodic, const Signal& response)
{
    auto product = spectrumOf (periodic, periodic.size());
    const auto other = spectrumOf (response, periodic.size());
    for (size_t k = 0; k < product.size(); ++k)
        product[k] *= other[k];
    transform (product, Direction::inverse);
    Signal result (periodic.size());
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = product[i].real();
    return result;
}

// Plain convolution by way of the circular one, padded so that nothing wraps. Lengths 3 and 4 use
// 8 points and keep 6. The inputs must not both be empty, or the length would go below zero.
Signal convolution (const Signal& a, const Signal& b)
{
    Signal padded = a;
    padded.resize (powerOfTwoAtLeast (a.size() + b.size()), 0.0);
    auto result = circularConvolution (padded, b);
    result.resize (a.size() + b.size() - 1);
    return result;
}

// A synthetic sung phrase of 2 s: a pulse train per vowel, shaped by resonances and scaled so that
// its highest sample is `peak`, a linear value.
Signal vocalPhrase (double rate, double peak)
{
    struct Vowel
    {
        double start, duration, pitch;
        double formants[3];
    };
    // "ah", "ee", "oh" rising then falling, as one breath.
    const Vowel vowels[] = { { 0.05, 0.45, 196.0, { 730.0, 1090.0, 2440.0 } },
                             { 0.6, 0.35, 247.0, { 270.0, 2290.0, 3010.0 } },
                             { 1.05, 0.7, 220.0, { 570.0, 840.0, 2410.0 } } };
    Signal phrase ((size_t) (2.0 * rate), 0.0);
    for (const auto& vowel : vowels)
    {
        Signal voice ((size_t) (vowel.duration * rate));
        double phase = 0.0;
        for (size_t i = 0; i < voice.size(); ++i)
        {
            const double t = (double) i / rate;
            // Vibrato of 5.5 Hz that sets in after a fifth of a second.
            const double depth = 0.012 * std::min (1.0, t / 0.2);
            // The phase, in cycles, is accumulated because the pitch varies; computing it from t
            // alone would make it jump. At full depth, 196 Hz swings by about 2.4 Hz.
            phase += vowel.pitch * (1.0 + depth * std::sin (2.0 * pi * 5.5 * t)) / rate;
            phase -= std::floor (phase);
            // A glottal pulse: slow opening, sudden closure, rich in harmonics.
            const double pulse = phase < 0.6 ? 0.5 * (1.0 - std::cos (pi * phase / 0.6)) : std::cos (0.5 * pi * (phase - 0.6) / 0.4);
            // Fades in over 40 ms and out over 80 ms, so that vowels start and stop without a
            // click.
            const double swell = std::min ({ 1.0, t / 0.04, (vowel.duration - t) / 0.08 });
            voice[i] = (pulse - 0.5) * swell;
        }
        // The vocal tract: three resonances of falling strength, in parallel.
        Signal shaped (voice.size(), 0.0);
        double strength = 1.0;
        for (const double formant : vowel.formants)
        {
            // A two-pole resonance about 90 Hz wide: the radius sets how long it rings and the
            // angle its frequency. Its state starts from zero for each formant of each vowel.
            const double radius = std::exp (-pi * 90.0 / rate), angle = 2.0 * pi * formant / rate;
            double y1 = 0.0, y2 = 0.0;
            for (size_t i = 0; i < voice.size(); ++i)
            {
                const double y = (1.0 - radius) * voice[i] + 2.0 * radius * std::cos (angle) * y1 - radius * radius * y2;
                y2 = y1;
                y1 = y;
                shaped[i] += strength * y;
            }
            strength *= 0.5;
        }
        const auto start = (size_t) (vowel.start * rate);
        for (size_t i = 0; i < shaped.size() && start + i < phrase.size(); ++i)
            phrase[start + i] += shaped[i];
    }
    const double scale = peak / peakOf (phrase);
    for (auto& v : phrase)
        v *= scale;
    return phrase;
}

double rmsOf (const Signal& signal)
{
    return signal.empty() ? 0.0 : std::sqrt (energyOf (signal, 0, signal.size()) / (double) signal.size());
}

double peakOf (const Signal& signal)
{
    double peak = 0.0;
    for (const double v : signal)
        peak = std::max (peak, std::abs (v));
    return peak;
}

Signal decayingNoise (size_t length, double rate, double t60, std::uint64_t seed)
{
    // Gaussian, so that filtering does not change its peak statistics.
    GaussianSource source (seed);
    Signal noise (length);
    // The factor is 10^-3 at t60, which is -60 dB in amplitude.
    for (size_t i = 0; i < length; ++i)
        noise[i] = source.next() * std::pow (10.0, -3.0 * (double) i / rate / t60);
    return noise;
}
// Keeps the bins from `low` to `high`, both included, without shifting phase. As in filtered, the
// doubled length catches ringing that would wrap, and the result is cut to the signal's length.
Signal bandLimited (const Signal& signal, double rate, double low, double high)
{
    const size_t size = powerOfTwoAtLeast (signal.size() * 2);
    auto spectrum = realSpectrum (signal, size);

    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const double f = static_cast<double> (k) * rate / static_cast<double> (size);
        if (f < low || f > high)
            spectrum[k] = 0.0;
    }

    auto out = realSignal (spectrum, size);
    out.resize (signal.size());
    return out;
}

double bandEnergy (const Signal& signal, double rate, double low, double high)
{
    return energyOf (bandLimited (signal, rate, low, high));
}

// Finds how many samples `b` lags behind `a`, from 0 to maxLag; a `b` that comes earlier is not
// looked for. A click at sample 10 in `a` and 14 in `b` gives lag 4 and correlation 1.
Alignment bestAlignment (const Signal& a, const Signal& b, int maxLag)
{
    // The extra maxLag + 1 points keep negative lags, which wrap to the end of the buffer, clear
    // of those searched.
    const size_t size = powerOfTwoAtLeast (std::max (a.size(), b.size()) + static_cast<size_t> (maxLag) + 1);
    auto fa = realSpectrum (a, size);
    auto fb = realSpectrum (b, size);

    for (size_t k = 0; k < fa.size(); ++k)
        fb[k] *= std::conj (fa[k]);

    const auto correlation = realSignal (fb, size);
    Alignment best;
    double bestValue = -1.0e300;

    for (int lag = 0; lag <= maxLag; ++lag)
    {
        const double value = correlation[static_cast<size_t> (lag)];
        // The sign counts, so an inverted copy is no match, and equal values keep the smallest
        // lag.
        if (value > bestValue)
        {
            bestValue = value;
            best.lag = lag;
        }
    }

    const double norm = std::sqrt (energyOf (a) * energyOf (b));
    // Divided by the energies of both whole signals, so parts without a counterpart lower the
    // figure. A silent signal gives 0.
    best.correlation = norm > 0.0 ? bestValue / norm : 0.0;
    return best;
}

// Amplitude of one frequency from sample `from` on, whatever its phase, so that a settling time
// can be skipped. It is exact over whole cycles; part of a cycle or other tones add a small error
// that shrinks with length.
double sineAmplitude (const Signal& signal, double rate, double frequency, size_t from)
{
    double c = 0.0, s = 0.0;
    size_t count = 0;
    const double w = 2.0 * pi * frequency / rate;

    for (size_t i = from; i < signal.size(); ++i, ++count)
    {
        c += signal[i] * std::cos (w * static_cast<double> (i));
        s += signal[i] * std::sin (w * static_cast<double> (i));
    }

    // A sine correlates to amplitude * count / 2: at 0.5 over 1000 samples the root is 250, and 2
    // * 250 / 1000 gives 0.5 back.
    return count > 0 ? 2.0 * std::sqrt (c * c + s * s) / static_cast<double> (count) : 0.0;
}
} // namespace analysis
