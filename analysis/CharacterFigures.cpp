#include "analysis/CharacterFigures.h"

#include <algorithm>
#include <cmath>

namespace analysis
{
namespace
{
// Energy above 3 kHz relative to 500 Hz of each pass around a tape loop: the
// stretches after every head's echo of that pass (the first pass's echoes at
// the heads' delays, each later one a feedback head's delay later), each short
// enough to end before the next echo, for as long as the pass is within 20 dB
// of the first (above the tail of a spring beside the loop) and ends before
// the fade. With several heads, one stretch per pass would hold echoes of two
// passes.
std::vector<double> tapeRepeats (const Signal& response, double rate, const irmodel::TapeDesign& tape)
{
    auto delays = tape.headDelays;
    std::sort (delays.begin(), delays.end());
    const double period = tape.feedbackDelay, end = fadeStart (response, rate);
    double spacing = period - (delays.back() - delays.front());
    for (size_t h = 1; h < delays.size(); ++h)
        spacing = std::min (spacing, delays[h] - delays[h - 1]);
    const double span = std::min (0.35 * period, 0.8 * spacing);

    std::vector<double> brightness;
    double firstEnergy = 0.0;
    for (int pass = 1; delays.back() + (pass - 1) * period + span < end; ++pass)
    {
        std::vector<double> starts;
        double energy = 0.0;
        for (const double delay : delays)
        {
            starts.push_back (delay + (pass - 1) * period);
            energy += energyOf (response, (size_t) (starts.back() * rate), (size_t) ((starts.back() + span) * rate));
        }
        firstEnergy = pass == 1 ? energy : firstEnergy;
        if (energy < 1.0e-2 * firstEnergy)
            break;
        brightness.push_back (brightnessOver (response, rate, 3000.0, starts, span));
    }
    return brightness;
}
} // namespace

double fadeStart (const Signal& response, double rate)
{
    const double seconds = (double) response.size() / rate;
    return seconds - std::min (0.1, seconds / 5.0);
}

CharacterFigures measureCharacter (const Signal& stored, double rate, const irmodel::UnitDesign& unit)
{
    const auto response = lowPassed (stored, rate, measuredBandLimit);
    CharacterFigures f;
    f.tilt2k = octaveLevel (response, rate, 2000.0, 500.0);
    f.tilt4k = octaveLevel (response, rate, 4000.0, 500.0);
    f.centroid = spectralCentroid (response, rate);
    f.upperEdge = upperEdge (response, rate, 20.0);

    // A tape loop's decay is what each pass around it loses.
    const double end = fadeStart (response, rate);
    const auto decayAt = [&] (double centre)
    {
        return unit.hasTape ? decayPerRepeat (response, rate, centre, unit.tape.feedbackDelay, end)
                            : decayTime (response, rate, centre, end);
    };
    f.decayBass = decayAt (125.0);
    f.decay500 = decayAt (500.0);
    f.decayMid = 0.5 * (f.decay500 + decayAt (1000.0));
    f.decayHigh = decayAt (4000.0);

    if (unit.hasSpring)
    {
        // The first arrival lies within the shortest spring's round trip. An octave
        // at 250 Hz resolves its time to a few ms, a third of an octave at 3 kHz to a fraction.
        const double window = unit.shortestRoundTrip(), third = std::pow (2.0, 1.0 / 6.0) - std::pow (2.0, -1.0 / 6.0);
        f.arrivalLow = firstArrival (response, rate, 250.0, 250.0 * 0.7071, window);
        f.arrivalHigh = firstArrival (response, rate, 3000.0, 3000.0 * third, window);
        // A click: 4-7 kHz arriving with the bass instead of after it.
        f.clickLevel = levelBefore (response, rate, 5500.0, 3000.0, f.arrivalLow + 0.001, window);
        f.tailSpread = envelopeSpread (response, rate, 0.1, 0.4);
    }
    if (unit.hasTape)
        f.repeatBrightness = tapeRepeats (response, rate, unit.tape);
    return f;
}

double pinkNoiseGain (const Signal& response, double rate)
{
    // One period long enough for the longest response: the steady state throughout.
    size_t length = 1;
    while (length < std::max (response.size() * 2, (size_t) (4.0 * rate)))
        length *= 2;
    const auto noise = periodicPinkNoise (length, rate, 18);
    return 20.0 * std::log10 (rmsOf (circularConvolution (noise, response)));
}

double phrasePeak (const Signal& response, double rate)
{
    return peakOf (convolution (vocalPhrase (rate, 0.5), response));
}
} // namespace analysis
