/*
 * Shows a render's progress, then measures and prints its result. LevelMeter and RingOutMeter are
 * fed the audio block by block and carry running values from one add() to the next; RingOutMeter
 * also counts positions, so its blocks must come in order. printSummary writes the collected
 * figures to the stream it is given, while the bar draws on stderr.
 */
#include "Report.h"

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace
{
constexpr int barWidth = 40;
constexpr float ringOutFloor = 0.001f;   // -60 dB
constexpr float sameLevel = 1.00115f;    // 0.01 dB
} // namespace

// A total of at least 1 keeps update() from dividing by zero. When stderr is not a terminal,
// nothing is drawn.
ProgressBar::ProgressBar (juce::int64 totalSamples)
    : total (juce::jmax ((juce::int64) 1, totalSamples)), shown (isatty (STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update (juce::int64 samplesDone)
{
    // Multiplied before dividing, as these are integers: 300 of 800 gives 37, and 37 * 40 / 100
    // fills 14 places.
    const int percent = static_cast<int> (100 * samplesDone / total);

    if (! shown || percent == lastPercent)
        return;

    lastPercent = percent;
    const int filled = percent * barWidth / 100;
    std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#') << std::string (static_cast<size_t> (barWidth - filled), '.')
              << "] " << percent << "%" << std::flush;
}

void ProgressBar::finish()
{
    if (shown && lastPercent >= 0)
        std::cerr << "\r" << std::string (barWidth + 8, ' ') << "\r" << std::flush;
}

void LevelMeter::add (const juce::AudioBuffer<float>& block, int channels, int samples)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* x = block.getReadPointer (c);
        for (int i = 0; i < samples; ++i)
        {
            const double magnitude = std::abs (static_cast<double> (x[i]));
            peak = std::max (peak, magnitude);
            sumOfSquares += magnitude * magnitude;
            clipped += magnitude > 1.0 ? 1 : 0;
        }
    }

    count += static_cast<juce::int64> (channels) * samples;
}

Levels LevelMeter::levels() const
{
    return { peak, count > 0 ? std::sqrt (sumOfSquares / static_cast<double> (count)) : 0.0, clipped };
}

RingOutMeter::RingOutMeter()
{
    // Entries lie within 60 dB of the peak and more than 0.01 dB apart, so there are about 6000 at
    // most and add() need not reallocate.
    louder.reserve (8192);
}

void RingOutMeter::add (const juce::AudioBuffer<float>& block, int channels, int samples)
{
    for (int i = 0; i < samples; ++i, ++position)
    {
        float level = 0.0f;
        for (int c = 0; c < channels; ++c)
            level = std::max (level, std::abs (block.getSample (c, i)));

        if (level <= peak * ringOutFloor)
            continue; // below the floor now, and the floor only rises

        peak = std::max (peak, level);
        while (! louder.empty() && (louder.back().level <= level * sameLevel || louder.back().level <= peak * ringOutFloor))
            louder.pop_back();

        louder.push_back ({ position, level });
    }
}

juce::int64 RingOutMeter::end() const
{
    // The newest entry above the final floor marks the end; adding 1 turns its index into a
    // length, leaving 0 for silence.
    for (auto entry = louder.rbegin(); entry != louder.rend(); ++entry)
        if (entry->level > peak * ringOutFloor)
            return entry->index + 1;

    return 0;
}

juce::String decibels (double linear)
{
    return linear > 0.0 ? juce::String (20.0 * std::log10 (linear), 1) + " dBFS" : juce::String ("-inf dBFS");
}

void printSummary (std::ostream& out, const RenderFigures& f)
{
    const double inSeconds = static_cast<double> (f.inputSamples) / f.sampleRate;
    const double outSeconds = static_cast<double> (f.outputSamples) / f.sampleRate;
    const double ringOut = static_cast<double> (f.ringOutEnd) / f.sampleRate;

    out << "input:     peak " << decibels (f.input.peak) << ", RMS " << decibels (f.input.rms) << ", " << juce::String (inSeconds, 3) << " s\n"
        << "output:    peak " << decibels (f.output.peak) << ", RMS " << decibels (f.output.rms) << ", " << juce::String (outSeconds, 3) << " s\n";

    if (f.ringOutEnd == 0)
        out << "tail:      none, the output is silent\n";
    else if (f.ringOutEnd <= f.inputSamples)
        out << "tail:      output within 60 dB of its peak until " << juce::String (ringOut, 2) << " s: it rings out within the input\n";
    else
        out << "tail:      output within 60 dB of its peak until " << juce::String (ringOut, 2) << " s, "
            << juce::String (ringOut - inSeconds, 2) << " s past the input's end\n";

    out << "speed:     " << juce::String (outSeconds / juce::jmax (1.0e-6, f.processingSeconds), 1) << "x real time ("
        << juce::String (f.processingSeconds, 2) << " s)\n";

    // Printed only for a render with a tail, and only when the last level within 60 dB of the peak
    // falls in the final 50 ms.
    if (ringOut > outSeconds - 0.05 && f.outputSamples > f.inputSamples)
        out << "note:      the output still rings at its end; a longer --tail would keep more of it\n";

    if (f.bitDepth < 32 && f.output.clipped > 0)
        out << "warning:   " << f.output.clipped << " samples beyond full scale were clipped in the " << f.bitDepth
            << "-bit output; lower --mix or write --bits 32\n";
}
