#include "CharacterFigures.h"

#include <algorithm>
#include <cmath>

namespace analysis
{
namespace
{
// Energy above 3 kHz relative to 500 Hz of each pass around a tape loop: the
// stretch after every multiple of the feedback head's delay, for as long as
// the pass is within 20 dB of the first (above the tail of a spring beside
// the loop) and ends before the fade.
std::vector<double> tapeRepeats (const Signal& response, double rate, const irmodel::TapeDesign& tape)
{
    std::vector<double> brightness;
    const double period = tape.feedbackDelay, span = 0.35 * period, end = fadeStart (response, rate);
    double firstEnergy = 0.0;
    for (int pass = 1; pass * period + span < end; ++pass)
    {
        const auto from = (size_t) (pass * period * rate), to = (size_t) ((pass * period + span) * rate);
        double energy = 0.0;
        for (size_t i = from; i < to; ++i)
            energy += response[i] * response[i];
        firstEnergy = pass == 1 ? energy : firstEnergy;
        if (energy < 1.0e-2 * firstEnergy)
            break;
        brightness.push_back (brightnessBetween (response, rate, 3000.0, pass * period, pass * period + span));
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
