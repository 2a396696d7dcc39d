// Prints the figures that tell whether the library's responses measure like
// the units they stand for: spectral tilt, the first arrival's chirp, how
// filled the tail is, decay by band, the darkening of tape repeats, and the
// wet level against the dry. Every figure is taken from the stored response
// band-limited to 8 kHz, as the reverb plays it fully wet at "length" 1 and
// "quality" High; the levels come from the prepared response, which carries
// the level gain.
//
//   emberhollow-irmeasure [NUMBER|NAME ...] [--rate 44100|48000]
//
// Without a response named, every response is measured.
#include "CommandLineReader.h"
#include "ResponseArguments.h"
#include "engine/ImpulseLibrary.h"
#include "engine/ImpulsePreparation.h"
#include "analysis/CharacterFigures.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

using namespace emberhollow;

namespace
{
const juce::String usageText =
    "usage: emberhollow-irmeasure [NUMBER|NAME ...] [--rate 44100|48000]\n"
    "Prints how each impulse response of the library measures, band-limited to 8 kHz:\n"
    "  2k, 4k     octave energy at 2 and 4 kHz relative to 500 Hz, dB\n"
    "  centr      spectral centroid, Hz; edge: highest frequency within 20 dB of the top, Hz\n"
    "  chirp      first arrival at 3 kHz minus first arrival at 250 Hz, ms\n"
    "  click      2-8 kHz energy ahead of the 250 Hz arrival, dB relative to its first arrival\n"
    "  spread     envelope below 1.5 kHz over 100-400 ms, 90th minus 10th percentile, dB\n"
    "             chirp, click and spread measure a spring's arrivals: a tape echo without\n"
    "             a spring (Mode 01 to 04) has none, and shows \"-\" there\n"
    "  T60mid     mean T60 of the 500 Hz and 1 kHz octaves, s; bass, high: T60 at 125 Hz and\n"
    "             4 kHz over T60mid; 4k/500: T60 at 4 kHz over T60 at 500 Hz. A tape\n"
    "             echo's T60s come from the energy of each pass around its loop\n"
    "  repeats    tape: energy above 3 kHz relative to 500 Hz on each pass of the loop\n"
    "             (every head's echo of the pass), dB\n"
    "  stored     pink noise through the stored response, dB relative to the dry\n"
    "  wet        the same through the prepared response (length 1, quality High), dB\n"
    "  peak       peak of a sung phrase that peaks at -6 dBFS, through the prepared response\n"
    "NUMBER is 1 to 38; NAME is a library name such as \"Combo30\"; none: every response.\n"
    "\n"
    "  --rate HZ     the stored set, 44100 or 48000 (default " + juce::String (responsearguments::defaultRate) + ")\n"
    "  --help        print this text and exit\n"
    "  --version     print the version and exit\n";

// Prepares the response at the settings that the usage text gives for "wet": the 3 is quality High
// and the 1.0f is length 1. The samples are copied into the signal type that the analysis
// functions take.
analysis::Signal preparedResponse (int rate, int number)
{
    const auto prepared = prepareImpulse (rate, 3, number, 1.0f);
    return analysis::Signal (prepared.samples.begin(), prepared.samples.end());
}

// Joins the brightness of the first four passes with spaces: -3.2 and -6.5 give "-3.2 -6.5". Four
// values of five characters, such as -12.3, and three spaces make 23 characters, which just fills
// the column.
std::string repeatsText (const std::vector<double>& brightness)
{
    std::string text;
    char value[16];
    for (size_t i = 0; i < brightness.size() && i < 4; ++i)
    {
        std::snprintf (value, sizeof (value), "%s%.1f", i == 0 ? "" : " ", brightness[i]);
        text += value;
    }
    // A response without repeats still needs some text here, to keep the row's columns countable.
    return text.empty() ? "-" : text;
}

void printHeading()
{
    // The field widths must stay equal to those in printFigures, or the headings no longer stand
    // over their figures.
    std::printf ("%-3s %-23s %6s %6s %6s %6s %6s %6s %6s %6s %5s %5s %7s %-23s %6s %6s %5s\n", "#", "name", "2k", "4k", "centr",
                 "edge", "chirp", "click", "spread", "T60mid", "bass", "high", "4k/500", "repeats", "stored", "wet", "peak");
}

// True when the unit has a spring, and so the chirp, click and spread figures.
bool printFigures (int number, int rate)
{
    const auto unit = irmodel::designUnit (number);
    const auto source = findImpulse (rate, number);
    const auto stored = analysis::toSignal (source.samples, source.length);
    const auto f = analysis::measureCharacter (stored, rate, unit);
    const auto prepared = preparedResponse (rate, number);
    // A spring's arrivals: a unit without a spring has no such figure.
    const auto springOnly = [&unit] (double value) { return unit.hasSpring ? std::string (juce::String (value, 1).toRawUTF8()) : std::string ("-"); };
    std::printf ("%-3d %-23s %6.1f %6.1f %6.0f %6.0f %6s %6s %6s %6.2f %5.2f %5.2f %7.2f %-23s %6.1f %6.1f %5.2f\n", number,
                 unit.name.c_str(), f.tilt2k, f.tilt4k, f.centroid, f.upperEdge, springOnly (1000.0 * f.chirpDelay()).c_str(),
                 springOnly (f.clickLevel).c_str(), springOnly (f.tailSpread).c_str(), f.decayMid, f.decayBass / f.decayMid,
                 f.decayHigh / f.decayMid, f.decayHigh / f.decay500, repeatsText (f.repeatBrightness).c_str(),
                 analysis::pinkNoiseGain (stored, rate), analysis::pinkNoiseGain (prepared, rate),
                 analysis::phrasePeak (prepared, rate));
    std::fflush (stdout);
    return unit.hasSpring;
}
} // namespace

int main (int argc, char* argv[])
{
    std::vector<int> numbers;
    int rate = responsearguments::defaultRate;
    CommandLineReader commandLine (CommandLineReader::argumentsOf (argc, argv));
    while (commandLine.next())
    {
        if (const auto answer = commandLine.standardAnswer ("emberhollow-irmeasure", usageText))
            return std::cout << *answer, 0;
        if (! responsearguments::takeRate (commandLine, rate))
            responsearguments::takeResponse (commandLine, numbers);
    }
    if (commandLine.error().isNotEmpty())
        return commandLine.reportError ("emberhollow-irmeasure");
    if (numbers.empty())
        for (int number = 1; number <= impulseResponseCount; ++number)
            numbers.push_back (number);

    std::printf ("impulse responses at %d Hz, band-limited to 8 kHz\n", rate);
    printHeading();
    bool allSprings = true;
    for (const int number : numbers)
        allSprings = printFigures (number, rate) && allSprings;
    if (! allSprings)
        std::printf ("-: a tape echo without a spring has no spring arrivals to measure (chirp, click, spread)\n");
    return 0;
}
