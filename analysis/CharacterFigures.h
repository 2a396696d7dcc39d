#pragma once

#include "analysis/SignalAnalysis.h"

#include "engine/data/ImpulseDesign.h"

#include <vector>

// The figures that say whether a response measures like the unit it stands
// for, taken as a listener hears it: band-limited to 8 kHz. Shared by the
// library's character tests and emberhollow-irmeasure.
namespace analysis
{
inline constexpr double measuredBandLimit = 8000.0;

struct CharacterFigures
{
    double tilt2k = 0.0, tilt4k = 0.0;     // octave energy relative to 500 Hz, dB
    double centroid = 0.0, upperEdge = 0.0; // Hz; the edge at -20 dB
    double arrivalLow = 0.0;                // first arrival at 250 Hz, s
    double arrivalHigh = 0.0;               // first arrival at 3 kHz, s
    double clickLevel = 0.0;                // 4-7 kHz ahead of the 250 Hz arrival, dB
    double tailSpread = 0.0;                // envelope spread 100-400 ms, dB
    double decayMid = 0.0;                  // T60 of 500 Hz and 1 kHz, s
    double decayBass = 0.0, decay500 = 0.0, decayHigh = 0.0; // T60 at 125 Hz, 500 Hz, 4 kHz, s
    std::vector<double> repeatBrightness;   // tape: energy above 3 kHz re 500 Hz per repeat, dB

    double chirpDelay() const { return arrivalHigh - arrivalLow; }
};

CharacterFigures measureCharacter (const Signal& response, double rate, const irmodel::UnitDesign& unit);

// Start of the final fade of a stored response, s.
double fadeStart (const Signal& response, double rate);

// Level of a stream of pink noise after the response, relative to the noise, in dB.
double pinkNoiseGain (const Signal& response, double rate);

// Peak of the sung phrase (peaking at -6 dBFS) after the response.
double phrasePeak (const Signal& response, double rate);
} // namespace analysis
