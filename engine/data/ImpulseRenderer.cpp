// Renders a unit design into its impulse response: spring waveguides with
// dispersive allpass cascades, a multi-head tape loop, output filters and the
// finishing steps. Double precision throughout; every parameter arrives in
// seconds or hertz and is turned into samples here.
#include "engine/data/ImpulseDesign.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace irmodel
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------- filters

struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void run (std::vector<double>& signal)
    {
        for (auto& v : signal)
            v = process (v);
    }

    static Biquad normalised (double n0, double n1, double n2, double d0, double d1, double d2)
    {
        Biquad q;
        q.b0 = n0 / d0;
        q.b1 = n1 / d0;
        q.b2 = n2 / d0;
        q.a1 = d1 / d0;
        q.a2 = d2 / d0;
        return q;
    }

    static Biquad lowPass (double frequency, double quality, int rate)
    {
        const double w = 2.0 * pi * frequency / rate, c = std::cos (w), alpha = std::sin (w) / (2.0 * quality);
        return normalised ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    // First-order, from the bilinear transform of a one-pole low-pass.
    static Biquad onePoleLowPass (double frequency, int rate)
    {
        const double k = std::tan (pi * frequency / rate);
        return normalised (k, k, 0.0, 1.0 + k, k - 1.0, 0.0);
    }

    static Biquad highPass (double frequency, double quality, int rate)
    {
        const double w = 2.0 * pi * frequency / rate, c = std::cos (w), alpha = std::sin (w) / (2.0 * quality);
        return normalised ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    static Biquad allPass (double frequency, double quality, int rate)
    {
        const double w = 2.0 * pi * frequency / rate, c = std::cos (w), alpha = std::sin (w) / (2.0 * quality);
        return normalised (1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    static Biquad highShelf (double frequency, double gainDb, int rate)
    {
        const double a = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * frequency / rate, c = std::cos (w);
        const double beta = 2.0 * std::sqrt (a) * std::sin (w) / 2.0 * std::sqrt (2.0);
        return normalised (a * ((a + 1.0) + (a - 1.0) * c + beta),
                           -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                           a * ((a + 1.0) + (a - 1.0) * c - beta),
                           (a + 1.0) - (a - 1.0) * c + beta,
                           2.0 * ((a - 1.0) - (a + 1.0) * c),
                           (a + 1.0) - (a - 1.0) * c - beta);
    }
};

// Butterworth filter of even order as a cascade of biquads.
void butterworth (std::vector<double>& signal, double frequency, int order, bool low, int rate)
{
    for (int k = 0; k < order / 2; ++k)
    {
        const double quality = 1.0 / (2.0 * std::sin ((2 * k + 1) * pi / (2.0 * order)));
        auto section = low ? Biquad::lowPass (frequency, quality, rate) : Biquad::highPass (frequency, quality, rate);
        section.run (signal);
    }
}

// Smooth seeded noise drawn on a fixed 4 kHz grid and interpolated, so that
// every sample rate follows the same trajectory. Unit RMS.
class GridNoise
{
public:
    static constexpr double gridRate = 4000.0;

    GridNoise (std::uint64_t seed, double corner, double duration)
    {
        SplitMix64 random (seed);
        const double c = std::exp (-2.0 * pi * corner / gridRate);
        double y1 = 0.0, y2 = 0.0;
        const auto step = [&]
        {
            y1 = (1.0 - c) * random.uniform (-1.0, 1.0) + c * y1;
            y2 = (1.0 - c) * y1 + c * y2;
            return y2;
        };
        for (int i = 0; i < (int) gridRate; ++i)
            step();
        values.resize ((size_t) (duration * gridRate) + 8);
        double power = 0.0;
        for (auto& v : values)
        {
            v = step();
            power += v * v;
        }
        const double scale = 1.0 / std::sqrt (power / (double) values.size());
        for (auto& v : values)
            v *= scale;
    }

    double at (double seconds) const
    {
        const double position = seconds * gridRate;
        const auto i = std::min ((size_t) position, values.size() - 3);
        const double f = position - (double) i;
        const double y0 = values[i > 0 ? i - 1 : 0], y1 = values[i], y2 = values[i + 1], y3 = values[i + 2];
        return y1 + 0.5 * f * (y2 - y0 + f * (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3 + f * (3.0 * (y1 - y2) + y3 - y0)));
    }

private:
    std::vector<double> values;
};

// Delay line read with cubic (Catmull-Rom) interpolation. A read of delay d
// returns the sample written d writes ago (d >= 1).
class DelayLine
{
public:
    explicit DelayLine (double maxDelay)
    {
        size_t size = 16;
        while ((double) size < maxDelay + 8.0)
            size *= 2;
        buffer.assign (size, 0.0);
        mask = size - 1;
    }

    void write (double value)
    {
        last = (last + 1) & mask;
        buffer[last] = value;
    }

    double read (double delay) const
    {
        const auto whole = (size_t) delay;
        const double f = delay - (double) whole;
        const size_t i = (last + buffer.size() - whole) & mask;
        const double y0 = buffer[(i + 1) & mask], y1 = buffer[i], y2 = buffer[(i - 1) & mask], y3 = buffer[(i - 2) & mask];
        return y1 + 0.5 * f * (y2 - y0 + f * (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3 + f * (3.0 * (y1 - y2) + y3 - y0)));
    }

private:
    std::vector<double> buffer;
    size_t mask = 0;
    size_t last = 0;
};

// Cascade of stretched first-order allpass sections
// A(z) = (a1 + D(z)) / (1 + a1 D(z)), D(z) = z^-K1 (a2 + z^-1) / (1 + a2 z^-1).
class DispersionCascade
{
public:
    DispersionCascade (int count, double coefficient, const DispersionStretch& stretch)
        : sections (count), a1 (coefficient), a2 (stretch.fractionCoefficient), span (stretch.wholeDelay + 1),
          history ((size_t) (count * span), 0.0), fractionInput ((size_t) count, 0.0), fractionOutput ((size_t) count, 0.0)
    {
        if (stretch.wholeDelay < 1)
            throw std::invalid_argument ("dispersion stretch below two samples");
    }

    double process (double x)
    {
        const int oldest = (position + 1) % span;
        for (int s = 0; s < sections; ++s)
        {
            double* w = &history[(size_t) (s * span)];
            const double u = w[oldest];
            const double d = a2 * u + fractionInput[(size_t) s] - a2 * fractionOutput[(size_t) s];
            fractionInput[(size_t) s] = u;
            fractionOutput[(size_t) s] = d;
            const double v = x - a1 * d;
            w[position] = v;
            x = a1 * v + d;
        }
        position = oldest;
        return x;
    }

private:
    int sections;
    double a1, a2;
    int span;
    int position = 0;
    std::vector<double> history, fractionInput, fractionOutput;
};

// ---------------------------------------------------------------- units


// Group delay of a biquad at a frequency, in samples, from its phase slope.
double groupDelay (const Biquad& q, double frequency, int rate)
{
    const auto phase = [&q, rate] (double f)
    {
        const double w = 2.0 * pi * f / rate;
        const double nr = q.b0 + q.b1 * std::cos (w) + q.b2 * std::cos (2.0 * w), ni = -q.b1 * std::sin (w) - q.b2 * std::sin (2.0 * w);
        const double dr = 1.0 + q.a1 * std::cos (w) + q.a2 * std::cos (2.0 * w), di = -q.a1 * std::sin (w) - q.a2 * std::sin (2.0 * w);
        return std::atan2 (ni, nr) - std::atan2 (di, dr);
    };
    const double step = 1.0;
    double difference = phase (frequency + step) - phase (frequency - step);
    while (difference > pi)
        difference -= 2.0 * pi;
    while (difference < -pi)
        difference += 2.0 * pi;
    return -difference / (2.0 * pi * 2.0 * step / rate);
}

// The back delay takes the diffusion's and the scattering's delays out of the
// round trip where the low band's energy lies, behind the drive's corner, so
// the echo period holds there.
constexpr double scatteringReference = 300.0;

// The scattering may hold the low band back by at most this share of the round
// trip, which leaves the back path room for its loss and its wobble.
constexpr double maxScatteringShare = 0.3;

// Second-order allpasses at seeded frequencies below 1.5 kHz: small
// reflections along the helix that smear each round trip a little more. The
// sections are kept in the order drawn for as long as their delay fits the
// share; counted at one rate, so both rates keep the same ones.
std::vector<Biquad> scatterSections (const SpringDesign& spring, int rate)
{
    constexpr int countingRate = 48000;
    SplitMix64 random (spring.noiseSeed ^ 0x5CA77E5ull);
    std::vector<Biquad> sections;
    double held = 0.0;
    for (int i = 0; i < spring.scatterSections; ++i)
    {
        const double centre = random.logUniform (180.0, 1500.0);
        const double quality = centre / (spring.scatterBandwidth * random.uniform (0.7, 1.4));
        held += groupDelay (Biquad::allPass (centre, quality, countingRate), scatteringReference, countingRate) / countingRate;
        if (held > maxScatteringShare * spring.roundTrip)
            break;
        sections.push_back (Biquad::allPass (centre, quality, rate));
    }
    return sections;
}

double diffusionCoefficient (const SpringDesign& spring, int rate)
{
    const double tangent = std::tan (pi * spring.diffusionCorner / rate);
    return (tangent - 1.0) / (tangent + 1.0);
}

// Delay of the diffusion and scattering allpasses of one round trip at a frequency, in samples.
double scatteringDelay (const SpringDesign& spring, int rate, double frequency)
{
    const double d = diffusionCoefficient (spring, rate), c = std::cos (2.0 * pi * frequency / rate);
    double delay = spring.diffusionSections * (1.0 - d * d) / (1.0 + 2.0 * d * c + d * d);
    for (const auto& section : scatterSections (spring, rate))
        delay += groupDelay (section, frequency, rate);
    return delay;
}

std::vector<double> renderSpring (const SpringDesign& spring, double transition, int rate, const std::vector<double>& input)
{
    const auto stretch = dispersionStretch (transition, rate);
    const int half = spring.sections / 2;
    DispersionCascade outward (half, spring.allpassCoefficient, stretch);
    DispersionCascade back (half, spring.allpassCoefficient, stretch);

    const double cascadeDelay = half * stretch.stretch * (1.0 - spring.allpassCoefficient) / (1.0 + spring.allpassCoefficient);
    const auto loss = roundTripLoss (spring, transition, rate);
    const double outwardDelay = spring.roundTrip * rate / 2.0 - cascadeDelay;
    // Low-frequency diffusion on the way back: plain allpasses that spread the
    // nearly undispersed low band a little more on every round trip.
    const double diffusion = diffusionCoefficient (spring, rate);
    std::vector<double> diffusionState ((size_t) spring.diffusionSections * 2, 0.0);
    auto scatter = scatterSections (spring, rate);
    const double backDelay = outwardDelay - loss.pole / (1.0 - loss.pole) - scatteringDelay (spring, rate, scatteringReference);
    const double depth = spring.modulationDepth * rate;
    // The wobble reads up to eight times its depth either side of the back delay.
    if (backDelay < 1.0 + 8.0 * depth)
        throw std::logic_error ("a spring's back path is shorter than its allpasses and wobble");

    const size_t length = input.size();
    GridNoise wobble (spring.noiseSeed, spring.modulationRate, (double) length / rate + 0.1);
    DelayLine outwardLine (outwardDelay), backLine (backDelay + 8.0 * depth + 2.0);
    std::vector<double> output (length);
    double lowPassed = 0.0, shelfIn = 0.0, shelfOut = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const double returned = backLine.read (backDelay - 1.0 + depth * wobble.at ((double) n / rate));
        lowPassed = (1.0 - loss.pole) * returned + loss.pole * lowPassed;
        const double shelved = loss.shelf[0] * lowPassed + loss.shelf[1] * shelfIn - loss.shelf[2] * shelfOut;
        shelfIn = lowPassed;
        shelfOut = shelved;
        outwardLine.write (outward.process (input[n] - loss.gain * shelved));
        const double pickup = outwardLine.read (outwardDelay);
        output[n] = pickup;
        double x = back.process (pickup);
        for (size_t s = 0; s < diffusionState.size(); s += 2)
        {
            const double y = diffusion * x + diffusionState[s] - diffusion * diffusionState[s + 1];
            diffusionState[s] = x;
            diffusionState[s + 1] = y;
            x = y;
        }
        for (auto& section : scatter)
            x = section.process (x);
        backLine.write (x);
    }
    return output;
}

// Weak falling chirps above the transition frequency.
std::vector<double> renderHighChirps (const UnitDesign& unit, int rate, std::vector<double> input)
{
    butterworth (input, unit.transition, 4, false, rate);
    const double corner = 44100.0 / pi * std::atan ((1.0 - 0.6) / (1.0 + 0.6));
    const double t = std::tan (pi * corner / rate);
    const double coefficient = (t - 1.0) / (t + 1.0);
    constexpr int count = 150;
    const double chainDelay = count * (1.0 - coefficient) / (1.0 + coefficient);
    const double loopTime = unit.shortestRoundTrip() / 2.3;
    const double lineDelay = std::max (2.0, loopTime * rate - chainDelay);
    const double gain = std::pow (10.0, -3.0 * loopTime / (0.5 * unit.designDecayTime()));

    std::vector<double> state ((size_t) count * 2, 0.0);
    DelayLine line (lineDelay);
    std::vector<double> output (input.size());
    for (size_t n = 0; n < input.size(); ++n)
    {
        double x = input[n] + gain * line.read (lineDelay - 1.0);
        for (int s = 0; s < count; ++s)
        {
            double& previousIn = state[(size_t) (2 * s)];
            double& previousOut = state[(size_t) (2 * s + 1)];
            const double y = coefficient * x + previousIn - coefficient * previousOut;
            previousIn = x;
            previousOut = y;
            x = y;
        }
        line.write (x);
        output[n] = x;
    }
    return output;
}

double energy (const std::vector<double>& signal)
{
    double sum = 0.0;
    for (const double v : signal)
        sum += v * v;
    return sum;
}

void addScaled (std::vector<double>& target, const std::vector<double>& source, double gain)
{
    for (size_t i = 0; i < target.size(); ++i)
        target[i] += gain * source[i];
}

std::vector<double> renderTank (const UnitDesign& unit, int rate, const std::vector<double>& impulse)
{
    std::vector<double> input = impulse;
    butterworth (input, unit.inputHighPass, 2, false, rate);
    Biquad::onePoleLowPass (unit.driveCorner, rate).run (input);

    std::vector<double> output (impulse.size(), 0.0);
    for (const auto& spring : unit.springs)
        addScaled (output, renderSpring (spring, unit.transition, rate, input), spring.gain);
    butterworth (output, 1.05 * unit.transition, 12, true, rate);
    Biquad::onePoleLowPass (unit.pickupCorner, rate).run (output);

    // The high chirps travel the spring too: they leave the drive end half a round trip late.
    auto chirps = renderHighChirps (unit, rate, input);
    const auto transit = (long) std::lround (unit.shortestRoundTrip() / 2.0 * rate);
    std::rotate (chirps.rbegin(), chirps.rbegin() + transit, chirps.rend());
    std::fill (chirps.begin(), chirps.begin() + transit, 0.0);
    addScaled (output, chirps, std::sqrt (std::pow (10.0, unit.chirpLevel / 10.0) * energy (output) / energy (chirps)));
    return output;
}

std::vector<double> renderTape (const TapeDesign& tape, int rate, const std::vector<double>& input)
{
    const size_t heads = tape.headDelays.size();
    std::vector<Biquad> lowPasses, spacingLosses, highPasses;
    size_t feedbackHead = 0;
    for (size_t h = 0; h < heads; ++h)
    {
        lowPasses.push_back (Biquad::lowPass (tape.lowPass, 0.7071, rate));
        spacingLosses.push_back (Biquad::onePoleLowPass (tape.spacingCorner, rate));
        highPasses.push_back (Biquad::highPass (tape.highPass, 0.7071, rate));
        if (tape.headDelays[h] == tape.feedbackDelay)
            feedbackHead = h;
    }

    const size_t length = input.size();
    GridNoise drift (tape.noiseSeed, 2.0, (double) length / rate + 0.1);
    DelayLine record (tape.feedbackDelay * rate * 1.02 + 4.0);
    std::vector<double> output (length, 0.0), played (heads);
    for (size_t n = 0; n < length; ++n)
    {
        const double t = (double) n / rate;
        const double speed = 1.0 + tape.wowDepth * std::sin (2.0 * pi * tape.wowRate * t + tape.wowPhase)
                             + tape.flutterDepth * std::sin (2.0 * pi * tape.flutterRate * t + tape.flutterPhase)
                             + 0.0002 * drift.at (t);
        double sum = 0.0;
        for (size_t h = 0; h < heads; ++h)
        {
            const double head = record.read (tape.headDelays[h] * speed * rate - 1.0);
            played[h] = highPasses[h].process (spacingLosses[h].process (lowPasses[h].process (head)));
            sum += tape.headGains[h] * played[h];
        }
        output[n] = sum;
        record.write (input[n] + tape.intensity * played[feedbackHead]);
    }
    return output;
}

// Fade, DC removal and unit energy, for signals of one length that are
// silent before `onset`.
class Finisher
{
public:
    Finisher (size_t length, size_t onset, int rate)
        : fade ((size_t) std::min (0.1 * rate, (double) length / 5.0)), weight (length, 0.0)
    {
        // The DC offset is Hann-shaped from the onset on: the silence before it stays exact.
        for (size_t i = onset; i < length; ++i)
            weightSum += weight[i] = 0.5 * (1.0 - std::cos (2.0 * pi * (double) (i - onset) / (double) (length - 1 - onset)));
        fadeGain.resize (fade);
        for (size_t i = 0; i < fade; ++i)
            fadeGain[i] = 0.5 * (1.0 + std::cos (pi * (double) i / (double) fade));
    }

    std::vector<double> operator() (std::vector<double> signal) const
    {
        const size_t length = signal.size();
        for (size_t i = 0; i < fade; ++i)
            signal[length - fade + i] *= fadeGain[i];

        // The offset takes the sum to zero and leaves the onset alone.
        double sum = 0.0;
        for (const double v : signal)
            sum += v;
        for (size_t i = 0; i < length; ++i)
            signal[i] -= sum / weightSum * weight[i];

        const double scale = 1.0 / std::sqrt (energy (signal));
        for (auto& v : signal)
            v *= scale;
        return signal;
    }

private:
    size_t fade;
    std::vector<double> weight, fadeGain;
    double weightSum = 0.0;
};

double peakOf (const std::vector<double>& signal)
{
    double peak = 0.0;
    for (const double v : signal)
        peak = std::max (peak, std::abs (v));
    return peak;
}
} // namespace

DispersionStretch dispersionStretch (double transition, int rate)
{
    DispersionStretch result {};
    result.stretch = rate / (2.0 * transition);
    result.wholeDelay = (int) std::lround (result.stretch) - 1;
    const double fraction = result.stretch - result.wholeDelay;
    result.fractionCoefficient = (1.0 - fraction) / (1.0 + fraction);
    return result;
}

double RoundTripLoss::magnitudeAt (double frequency, int rate) const
{
    const double w = 2.0 * pi * frequency / rate, c = std::cos (w), si = std::sin (w);
    const double lowPass = (1.0 - pole) / std::sqrt (1.0 - 2.0 * pole * c + pole * pole);
    const double nr = shelf[0] + shelf[1] * c, ni = -shelf[1] * si, dr = 1.0 + shelf[2] * c, di = -shelf[2] * si;
    return gain * lowPass * std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
}

namespace
{
// Loop gain per round trip that gives a T60 at a frequency.
double gainForDecay (const SpringDesign& spring, double transition, int rate, double frequency, double decayTime)
{
    return std::pow (10.0, -3.0 * roundTripAt (spring, transition, rate, frequency) / decayTime);
}

// Bisection for the value in [low, high] at which a rising function of it reaches the target.
template <typename Function>
double solveRising (Function function, double target, double low, double high)
{
    for (int i = 0; i < 60; ++i)
    {
        const double middle = 0.5 * (low + high);
        (function (middle) < target ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// First-order low shelf: gain `dcGain` at DC, 1 at the top, turning over at `corner`.
void setShelf (RoundTripLoss& loss, double dcGain, double corner, int rate)
{
    const double k = std::tan (pi * corner / rate);
    loss.shelf[0] = (k * dcGain + 1.0) / (k + 1.0);
    loss.shelf[1] = (k * dcGain - 1.0) / (k + 1.0);
    loss.shelf[2] = (k - 1.0) / (k + 1.0);
}

constexpr double bassFrequency = 125.0, middleFrequency = 707.0, highFrequency = 4000.0, shelfCorner = 250.0;
} // namespace

// Time of one round trip at a frequency, s: the dispersion holds the
// frequencies near the transition back far longer than the bass, so they
// travel fewer round trips per second and need more loss per trip to die as
// fast. The diffusion and the scattering hold the bass and their own bands back too.
double roundTripAt (const SpringDesign& spring, double transition, int rate, double frequency)
{
    const double stretch = dispersionStretch (transition, rate).stretch, a = spring.allpassCoefficient;
    const auto sectionDelay = [&] (double f)
    { return stretch * (1.0 - a * a) / (1.0 + 2.0 * a * std::cos (2.0 * pi * f * stretch / rate) + a * a); };
    const double scattering = scatteringDelay (spring, rate, frequency) - scatteringDelay (spring, rate, scatteringReference);
    return spring.roundTrip + (spring.sections * (sectionDelay (frequency) - sectionDelay (0.0)) + scattering) / rate;
}

RoundTripLoss roundTripLoss (const SpringDesign& spring, double transition, int rate)
{
    const auto target = [&] (double frequency, double ratio)
    { return gainForDecay (spring, transition, rate, frequency, ratio * spring.decayTime); };
    // The three parts pull on each other a little: settle them in turns.
    RoundTripLoss loss;
    for (int round = 0; round < 6; ++round)
    {
        loss.gain = target (middleFrequency, 1.0) / (loss.magnitudeAt (middleFrequency, rate) / loss.gain);
        loss.pole = 1.0 - solveRising (
                              [&] (double opening)
                              {
                                  RoundTripLoss trial = loss;
                                  trial.pole = 1.0 - opening;
                                  return trial.magnitudeAt (highFrequency, rate);
                              },
                              target (highFrequency, spring.highRatio), 0.001, 1.0);
        const double shelfGain = solveRising (
            [&] (double dcGain)
            {
                RoundTripLoss trial = loss;
                setShelf (trial, dcGain, shelfCorner, rate);
                return trial.magnitudeAt (bassFrequency, rate);
            },
            target (bassFrequency, spring.bassRatio), 1.0, 2.0);
        setShelf (loss, shelfGain, shelfCorner, rate);
    }
    return loss;
}

double springDecayTimeAt (const SpringDesign& spring, double transition, int rate, double frequency)
{
    const double magnitude = roundTripLoss (spring, transition, rate).magnitudeAt (frequency, rate);
    return -3.0 * roundTripAt (spring, transition, rate, frequency) / std::log10 (magnitude);
}

RenderedUnit renderUnit (const UnitDesign& unit, int rate, int minimumSmear)
{
    const int length = unit.lengths[rate == 44100 ? 0 : 1];
    std::vector<double> impulse ((size_t) length, 0.0);
    impulse[0] = 1.0;

    std::vector<double> mix ((size_t) length, 0.0);
    if (unit.hasSpring)
    {
        const auto tank = renderTank (unit, rate, impulse);
        addScaled (mix, tank, std::sqrt (unit.springShare / energy (tank)));
    }
    if (unit.hasTape)
    {
        const auto echoes = renderTape (unit.tape, rate, impulse);
        addScaled (mix, echoes, std::sqrt ((1.0 - (unit.hasSpring ? unit.springShare : 0.0)) / energy (echoes)));
    }
    if (unit.shelfGain != 0.0)
        Biquad::highShelf (unit.shelfFrequency, unit.shelfGain, rate).run (mix);

    // Discrete echoes pile their energy into a few samples: smear them with
    // seeded second-order allpasses (magnitude unchanged) until the peak is modest.
    const auto onset = (size_t) (std::find_if (mix.begin(), mix.end(), [] (double v) { return v != 0.0; }) - mix.begin());
    const Finisher finish ((size_t) length, std::min (onset, (size_t) length / 2), rate);
    auto finished = finish (mix);
    SplitMix64 random (unit.smearSeed);
    int sections = 0;
    for (; (sections < minimumSmear || peakOf (finished) > 0.12) && sections < 1000; ++sections)
    {
        const double centre = random.logUniform (300.0, 6000.0);
        const double bandwidth = random.uniform (150.0, 550.0);
        Biquad::allPass (centre, centre / bandwidth, rate).run (mix);
        finished = finish (mix);
    }
    return { std::vector<float> (finished.begin(), finished.end()), sections };
}
} // namespace irmodel
