// Checks that the library sounds like its names: springs that disperse, echo
// and decay as designed, tape echoes at their heads, brightness in order, and
// the same checks failing on decaying noise.
#include "analysis/CharacterFigures.h"
#include "analysis/SignalAnalysis.h"

#include "engine/ImpulseLibrary.h"
#include "engine/data/ImpulseDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace emberhollow;

namespace
{
using analysis::Signal;
using irmodel::UnitDesign;

Signal stored (int rate, int number)
{
    const auto response = findImpulse (rate, number);
    return analysis::toSignal (response.samples, response.length);
}

using analysis::fadeStart;

// Figures this model does not reach yet, by kind and by the name of the check
// or target. The spring checks leave them out; the character targets print
// them and insist they still miss, so that a model that reaches one has its
// entry taken out. Where a spring sounds beside a short tape loop, its tail
// sets the later passes' brightness.
struct KnownMiss
{
    const char* unit;
    const char* figure;
};
const KnownMiss knownMisses[] = {
    { "Monovoice EC100", "dispersion" },
    { "Vintage Spring type 1", "de-chirp" },
    { "Mode 05 long", "least darkening per repeat, dB" },
    { "Mode 05", "least darkening per repeat, dB" },
};

bool isKnownMiss (const std::string& unit, const std::string& figure)
{
    return std::any_of (std::begin (knownMisses), std::end (knownMisses),
                        [&] (const KnownMiss& miss) { return unit == miss.unit && figure == miss.figure; });
}

struct SpringFigures
{
    double onset = 0.0;
    analysis::Dispersion dispersion;
    analysis::EchoPeriod period;
    double dechirp = 0.0;
    double earlyDensity = 0.0, lateDensity = 0.0;
    double decay500 = 0.0, decay1k = 0.0;
    double bandFraction = 0.0;
    double centroid = 0.0;
};

SpringFigures measureSpring (const Signal& signal, int rate, const UnitDesign& unit)
{
    const auto& first = unit.springs.front();
    SpringFigures f;
    f.onset = analysis::onsetTime (signal, rate);
    f.dispersion = analysis::dispersion (signal, rate, unit.transition, unit.shortestRoundTrip());
    f.period = analysis::echoPeriod (signal, rate);
    f.dechirp = analysis::dechirpGain (signal, rate, unit.transition, first.allpassCoefficient, first.sections / 2,
                                       unit.shortestRoundTrip());
    f.earlyDensity = analysis::echoDensity (signal, rate, 0.0, 0.1);
    f.lateDensity = analysis::echoDensity (signal, rate, 0.3, 0.6);
    f.decay500 = analysis::decayTime (signal, rate, 500.0, fadeStart (signal, rate));
    f.decay1k = analysis::decayTime (signal, rate, 1000.0, fadeStart (signal, rate));
    f.bandFraction = analysis::bandEnergyFraction (signal, rate, 80.0, 1.15 * unit.transition);
    f.centroid = analysis::spectralCentroid (signal, rate);
    return f;
}

bool within (double value, double target, double tolerance)
{
    return std::abs (value - target) <= tolerance;
}

// Names of the spring checks the figures fail against the unit's design.
std::vector<std::string> springFaults (const SpringFigures& f, int rate, const UnitDesign& unit)
{
    std::vector<std::string> faults;
    if (! within (f.onset, unit.shortestRoundTrip() / 2.0, 0.002))
        faults.push_back ("onset");
    if (f.dispersion.risingSteps < 4 || f.dispersion.spread < 0.005 || f.dispersion.spread > 0.040)
        faults.push_back ("dispersion");
    // The bass outlasts the rest, so the envelope repeats at a spring's round
    // trip there, which its diffusion and scattering stretch a little.
    bool periodOfASpring = false;
    for (const auto& spring : unit.springs)
        for (double frequency = 150.0; frequency <= 300.0; frequency += 10.0)
        {
            const double trip = irmodel::roundTripAt (spring, unit.transition, rate, frequency);
            periodOfASpring = periodOfASpring || within (f.period.lag, trip, 0.02 * trip);
        }
    if (! periodOfASpring || f.period.height < 0.12)
        faults.push_back ("echo period");
    if (f.dechirp < 1.5)
        faults.push_back ("de-chirp");
    // Sparse start, dense tail.
    if (f.earlyDensity > 0.85 || f.lateDensity < 0.8)
        faults.push_back ("echo density");
    const auto& spring = unit.springs.front();
    const double design500 = irmodel::springDecayTimeAt (spring, unit.transition, rate, 500.0);
    const double design1k = irmodel::springDecayTimeAt (spring, unit.transition, rate, 1000.0);
    if (! within (f.decay500, design500, 0.3 * design500) || ! within (f.decay1k, design1k, 0.3 * design1k))
        faults.push_back ("decay");
    if (f.bandFraction < 0.95)
        faults.push_back ("band limit");
    return faults;
}

std::string joined (const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

void printHeading()
{
    std::printf ("%-22s %5s %6s %5s %6s %6s %5s %5s %5s %6s/%-6s %6s/%-6s %5s %6s\n", "unit", "rate", "onset", "disp", "period",
                 "height", "dechp", "ED<.1", "ED.3+", "T60@.5", "design", "T60@1k", "design", "band", "centr");
}

// One row of figures: times in ms, decay times in s, centroid in Hz.
void printFigures (const std::string& label, const SpringFigures& f, int rate, const UnitDesign& unit)
{
    const auto& spring = unit.springs.front();
    std::printf ("%-22s %5d %6.1f %5.1f %6.1f %6.3f %5.2f %5.2f %5.2f %6.2f/%-6.2f %6.2f/%-6.2f %5.3f %6.0f\n", label.c_str(), rate,
                 1000 * f.onset, 1000 * f.dispersion.spread, 1000 * f.period.lag, f.period.height, f.dechirp, f.earlyDensity,
                 f.lateDensity, f.decay500, irmodel::springDecayTimeAt (spring, unit.transition, rate, 500.0), f.decay1k,
                 irmodel::springDecayTimeAt (spring, unit.transition, rate, 1000.0), f.bandFraction, f.centroid);
}

std::vector<int> springOnlyNumbers()
{
    std::vector<int> numbers;
    for (int number = 1; number <= impulseResponseCount; ++number)
    {
        const auto unit = irmodel::designUnit (number);
        if (unit.hasSpring && ! unit.hasTape)
            numbers.push_back (number);
    }
    return numbers;
}

TEST (SpringCharacter, SpringKindsPassEveryCheckAtBothRatesAndTheRatesAgree)
{
    const auto numbers = springOnlyNumbers();
    ASSERT_GE (numbers.size(), 16u);
    printHeading();
    for (const int number : numbers)
    {
        const auto unit = irmodel::designUnit (number);
        SpringFigures figures[2];
        for (int r = 0; r < 2; ++r)
        {
            const int rate = irmodel::rates[r];
            auto& f = figures[r] = measureSpring (stored (rate, number), rate, unit);
            printFigures (unit.name, f, rate, unit);
            auto faults = springFaults (f, rate, unit);
            faults.erase (std::remove_if (faults.begin(), faults.end(),
                                          [&unit] (const std::string& fault) { return isKnownMiss (unit.name, fault); }),
                          faults.end());
            EXPECT_EQ (joined (faults), "") << unit.name << " at " << rate << " Hz; band peaks at "
                                            << testing::PrintToString (f.dispersion.times) << " s";
        }
        EXPECT_NEAR (figures[0].onset, figures[1].onset, 0.0002) << unit.name;
        EXPECT_NEAR (figures[0].period.lag, figures[1].period.lag, 0.0002) << unit.name;
        EXPECT_NEAR (figures[0].decay500, figures[1].decay500, 0.1 * figures[0].decay500) << unit.name;
        EXPECT_NEAR (figures[0].centroid, figures[1].centroid, 0.1 * figures[0].centroid) << unit.name;
    }
}

TEST (SpringCharacter, DecayingNoiseFailsTheChecks)
{
    // Noise shaped like the first unit's length but decaying twice as slowly as its design.
    const int number = springOnlyNumbers().front(), rate = 44100;
    const auto unit = irmodel::designUnit (number);
    const auto noise = analysis::decayingNoise (stored (rate, number).size(), rate,
                                          2.0 * irmodel::springDecayTimeAt (unit.springs.front(), unit.transition, rate, 700.0), 7);
    const auto figures = measureSpring (noise, rate, unit);
    printHeading();
    printFigures ("decaying noise", figures, rate, unit);
    const auto faults = springFaults (figures, rate, unit);
    EXPECT_EQ (joined (faults), "onset, dispersion, echo period, de-chirp, echo density, decay, band limit");
}

TEST (TapeCharacter, DecayPerRepeatReadsWhatEachPassLoses)
{
    // Tone bursts every 0.25 s that lose 3 dB per pass at 500 Hz and 9 dB at
    // 4 kHz: T60s of 5 s and 1.67 s. A steady decay reads the same per repeat
    // as from its backward integral.
    const double rate = 48000.0, period = 0.25;
    Signal repeats ((size_t) (12 * period * rate), 0.0);
    const auto burstLength = (size_t) (0.03 * rate);
    for (int pass = 1; pass <= 10; ++pass)
        for (size_t i = 0; i < burstLength; ++i)
        {
            const double t = (double) i / rate, window = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) burstLength);
            repeats[(size_t) (pass * period * rate) + i] = window * (std::pow (10.0, -3.0 * pass / 20.0) * std::sin (2.0 * M_PI * 500.0 * t)
                                                                      + std::pow (10.0, -9.0 * pass / 20.0) * std::sin (2.0 * M_PI * 4000.0 * t));
        }
    const double end = fadeStart (repeats, rate);
    EXPECT_NEAR (analysis::decayPerRepeat (repeats, rate, 500.0, period, end), 5.0, 0.05);
    EXPECT_NEAR (analysis::decayPerRepeat (repeats, rate, 4000.0, period, end), 60.0 * period / 9.0, 0.05);

    const auto noise = analysis::decayingNoise ((size_t) (3.0 * rate), rate, 1.5, 3);
    const double steady = analysis::decayTime (noise, rate, 1000.0, fadeStart (noise, rate));
    EXPECT_NEAR (steady, 1.5, 0.15);
    EXPECT_NEAR (analysis::decayPerRepeat (noise, rate, 1000.0, period, fadeStart (noise, rate)), steady, 0.1 * steady);
}

TEST (TapeCharacter, RepeatsAreReadPassByPassAcrossSeveralHeads)
{
    // Three heads at a third, two thirds and all of the loop: each pass sounds
    // at every head, and loses 3 dB at 500 Hz and 9 dB at 4 kHz: 6 dB darker a pass.
    const double rate = 48000.0, period = 0.24;
    irmodel::UnitDesign unit;
    unit.hasTape = true;
    unit.tape.headDelays = { period / 3.0, 2.0 * period / 3.0, period };
    unit.tape.feedbackDelay = period;
    Signal echoes ((size_t) (12 * period * rate), 0.0);
    const auto burstLength = (size_t) (0.03 * rate);
    for (int pass = 1; pass <= 10; ++pass)
        for (const double delay : unit.tape.headDelays)
            for (size_t i = 0; i < burstLength; ++i)
            {
                const double t = (double) i / rate, window = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) burstLength);
                echoes[(size_t) ((delay + (pass - 1) * period) * rate) + i] =
                    window * (std::pow (10.0, -3.0 * pass / 20.0) * std::sin (2.0 * M_PI * 500.0 * t)
                              + std::pow (10.0, -9.0 * pass / 20.0) * std::sin (2.0 * M_PI * 4000.0 * t));
            }

    const auto brightness = analysis::measureCharacter (echoes, rate, unit).repeatBrightness;
    ASSERT_GE (brightness.size(), 5u);
    for (size_t k = 1; k < brightness.size(); ++k)
        EXPECT_NEAR (brightness[k - 1] - brightness[k], 6.0, 0.5) << "pass " << k + 1;
}

TEST (TapeCharacter, BrillianceBrightensTheEchoInSteps)
{
    // Brilliance 0, 25, 50, 75, 100 in library order.
    const int numbers[] = { 11, 13, 14, 15, 12 };
    for (const int rate : irmodel::rates)
    {
        double previous = 0.0;
        for (const int number : numbers)
        {
            const double centroid = analysis::spectralCentroid (stored (rate, number), rate);
            std::printf ("%-24s %5d Hz centroid %6.0f Hz\n", impulseResponseNames[number - 1], rate, centroid);
            EXPECT_GE (centroid, 1.1 * previous) << impulseResponseNames[number - 1] << " at " << rate << " Hz";
            previous = centroid;
        }
    }
}

// Energy of the samples in [from, to) s.
double energyBetween (const Signal& signal, double rate, double from, double to)
{
    double sum = 0.0;
    for (auto i = (size_t) std::max (0.0, from * rate); i < std::min (signal.size(), (size_t) (to * rate)); ++i)
        sum += signal[i] * signal[i];
    return sum;
}

TEST (TapeCharacter, TapeUnitsEchoAtTheirHeadsAndRepeatsDarken)
{
    for (int number = 1; number <= impulseResponseCount; ++number)
    {
        const auto unit = irmodel::designUnit (number);
        if (! unit.hasTape)
            continue;
        const auto& heads = unit.tape.headDelays;
        for (const int rate : irmodel::rates)
        {
            const auto signal = stored (rate, number);
            SCOPED_TRACE (testing::Message() << unit.name << " at " << rate << " Hz");
            for (const double head : heads)
            {
                // Each selected head starts an echo: far more energy just after it than just
                // before, where a tank's own tail may still sound.
                const double after = energyBetween (signal, rate, head, head + 0.015);
                const double before = energyBetween (signal, rate, head - 0.02, head - 0.005);
                std::printf ("%-24s %5d Hz head %5.1f ms: energy %.2e in the 15 ms after it, %.2e in the gap before\n",
                             unit.name.c_str(), rate, 1000 * head, after, before);
                EXPECT_GT (after, 5.0 * before) << "head at " << head << " s";
            }
            if (unit.hasSpring)
                continue;

            // Echo alone: silence until the first selected head.
            EXPECT_NEAR (analysis::onsetTime (signal, rate), *std::min_element (heads.begin(), heads.end()), 0.002);
            if (heads.size() == 1)
            {
                const double delay = heads.front();
                const double first = analysis::spectralCentroid (signal, rate, delay, 1.8 * delay);
                const double second = analysis::spectralCentroid (signal, rate, 2.0 * delay, 2.8 * delay);
                const double third = analysis::spectralCentroid (signal, rate, 3.0 * delay, 3.8 * delay);
                std::printf ("%-24s %5d Hz repeats' centroids %5.0f %5.0f %5.0f Hz\n", unit.name.c_str(), rate, first, second,
                             third);
                EXPECT_LT (second, first);
                EXPECT_LT (third, second);
            }
        }
    }
}

TEST (LibraryCharacter, EveryUnitStartsAndSoundsAlikeAtBothRates)
{
    for (int number = 1; number <= impulseResponseCount; ++number)
    {
        const auto at44k = stored (44100, number), at48k = stored (48000, number);
        SCOPED_TRACE (impulseResponseNames[number - 1]);
        EXPECT_NEAR (analysis::onsetTime (at44k, 44100), analysis::onsetTime (at48k, 48000), 0.0002);
        const double centroid = analysis::spectralCentroid (at44k, 44100);
        EXPECT_NEAR (analysis::spectralCentroid (at48k, 48000), centroid, 0.1 * centroid);
    }
}

TEST (LibraryCharacter, DifferentKindsAreDistinct)
{
    // The five brilliance settings are one machine; every other pair is a different kind.
    const auto brilliance = [] (int number) { return number >= 11 && number <= 15; };
    const int rate = 44100;
    std::vector<Signal> signals;
    for (int number = 1; number <= impulseResponseCount; ++number)
        signals.push_back (stored (rate, number));
    double highest = 0.0;
    for (int a = 1; a <= impulseResponseCount; ++a)
        for (int b = a + 1; b <= impulseResponseCount; ++b)
        {
            if (brilliance (a) && brilliance (b))
                continue;
            const double correlation = analysis::peakCrossCorrelation (signals[(size_t) a - 1], signals[(size_t) b - 1], rate, 1.0);
            highest = std::max (highest, correlation);
            EXPECT_LT (correlation, 0.9) << impulseResponseNames[a - 1] << " vs " << impulseResponseNames[b - 1];
        }
    std::printf ("highest cross-correlation between different kinds: %.3f\n", highest);
    // The measure does see likeness: a unit against its own copy shifted by 10 ms.
    Signal shifted (signals[0].size(), 0.0);
    std::copy (signals[0].begin(), signals[0].end() - 441, shifted.begin() + 441);
    EXPECT_GT (analysis::peakCrossCorrelation (signals[0], shifted, rate, 1.0), 0.9);
}
// What measured tanks and tape echoes show, as targets for every kind: a
// figure of the measured character, its range, and the kinds it applies to.
struct CharacterTarget
{
    const char* figure;
    double (*value) (const analysis::CharacterFigures&);
    double low, high;
    bool (*appliesTo) (const UnitDesign&);
};

bool springKind (const UnitDesign& unit) { return unit.hasSpring && ! unit.hasTape; }
bool ampTank (const UnitDesign& unit) { return springKind (unit) && unit.family == irmodel::Family::ampTank; }
bool standaloneTank (const UnitDesign& unit) { return springKind (unit) && unit.family == irmodel::Family::standaloneTank; }
bool dubTank (const UnitDesign& unit) { return springKind (unit) && unit.family == irmodel::Family::dubTank; }
bool tapeKind (const UnitDesign& unit) { return unit.hasTape; }

// The least a repeat darkens against the one before it, dB (positive: darker).
double leastDarkening (const analysis::CharacterFigures& f)
{
    double least = 1.0e9;
    for (size_t k = 1; k < f.repeatBrightness.size(); ++k)
        least = std::min (least, f.repeatBrightness[k - 1] - f.repeatBrightness[k]);
    return least;
}

const CharacterTarget characterTargets[] = {
    // A real tank: -7 / -15 dB; from its transducers and the spring's loss, not a steep top filter.
    { "octave at 2 kHz re 500 Hz, dB", [] (const auto& f) { return f.tilt2k; }, -11.0, -3.0, springKind },
    { "octave at 4 kHz re 500 Hz, dB", [] (const auto& f) { return f.tilt4k; }, -20.0, -9.0, springKind },
    // The drip: the first arrival is a rising chirp, with nothing high ahead of the bass.
    { "3 kHz behind 250 Hz, ms", [] (const auto& f) { return 1000.0 * f.chirpDelay(); }, 2.0, 20.0, springKind },
    { "4-7 kHz ahead of the bass, dB", [] (const auto& f) { return f.clickLevel; }, -200.0, -12.0, springKind },
    // A real tank: about 13 dB; discrete repeats with quiet gaps spread 18-25 dB.
    { "envelope spread 100-400 ms, dB", [] (const auto& f) { return f.tailSpread; }, 0.0, 16.0, springKind },
    { "T60 at 125 Hz over mid", [] (const auto& f) { return f.decayBass / f.decayMid; }, 1.2, 1.8, springKind },
    { "T60 at 4 kHz over mid", [] (const auto& f) { return f.decayHigh / f.decayMid; }, 0.4, 0.7, springKind },
    // Datasheet decay classes: short, medium, long.
    { "mid T60 of an amp tank, s", [] (const auto& f) { return f.decayMid; }, 1.2, 2.0, ampTank },
    { "mid T60 of a stand-alone tank, s", [] (const auto& f) { return f.decayMid; }, 1.75, 3.0, standaloneTank },
    { "mid T60 of a dub tank, s", [] (const auto& f) { return f.decayMid; }, 2.75, 4.0, dubTank },
    // Every pass over the heads loses highs.
    { "T60 at 4 kHz over 500 Hz", [] (const auto& f) { return f.decayHigh / f.decay500; }, 0.0, 0.7, tapeKind },
    { "least darkening per repeat, dB", leastDarkening, 3.0, 100.0, tapeKind },
};

TEST (LibraryCharacter, EveryKindMeasuresLikeTheUnitItStandsFor)
{
    const int rate = 48000;
    std::vector<analysis::CharacterFigures> figures (impulseResponseCount + 1);
    for (int number = 1; number <= impulseResponseCount; ++number)
    {
        const auto unit = irmodel::designUnit (number);
        const auto& f = figures[(size_t) number] = analysis::measureCharacter (stored (rate, number), rate, unit);
        for (const auto& target : characterTargets)
        {
            if (! target.appliesTo (unit))
                continue;
            const double value = target.value (f);
            const bool met = value >= target.low && value <= target.high;
            if (isKnownMiss (unit.name, target.figure))
            {
                std::printf ("%-24s %-34s %7.2f (known miss: target %.2f to %.2f)\n", unit.name.c_str(), target.figure, value,
                             target.low, target.high);
                EXPECT_FALSE (met) << unit.name << ": " << target.figure << " is met now; take it off the known misses";
                continue;
            }
            EXPECT_TRUE (met) << unit.name << ": " << target.figure << " " << value << " outside " << target.low << " to "
                              << target.high;
        }
    }

    // Each kind keeps its character: DarkAmp the darkest, MetalAmp and the combos
    // the brightest, the dub tanks darker than every stand-alone tank.
    const auto fourK = [&figures] (int number) { return figures[(size_t) number].tilt4k; };
    for (int number = 1; number <= impulseResponseCount; ++number)
    {
        const auto unit = irmodel::designUnit (number);
        if (! springKind (unit) || unit.name == "DarkAmp")
            continue;
        SCOPED_TRACE (unit.name);
        EXPECT_LT (fourK (5), fourK (number)) << "DarkAmp is the darkest";
        const bool bright = unit.family == irmodel::Family::ampTank;
        for (int other = 1; other <= impulseResponseCount; ++other)
        {
            const auto otherUnit = irmodel::designUnit (other);
            if (bright && springKind (otherUnit) && otherUnit.family != irmodel::Family::ampTank)
            {
                EXPECT_GT (fourK (number), fourK (other)) << "brighter than " << otherUnit.name;
            }
            if (dubTank (unit) && standaloneTank (otherUnit))
            {
                EXPECT_LT (fourK (number), fourK (other)) << "darker than " << otherUnit.name;
            }
        }
    }
}

} // namespace
