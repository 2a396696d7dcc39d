#include "Report.h"

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace
{
constexpr int barWidth = 40;
}

ProgressBar::ProgressBar (int totalSamples)
    : total (juce::jmax (1, totalSamples)), shown (isatty (STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update (int samplesDone)
{
    const int percent = static_cast<int> (100LL * samplesDone / total);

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

Levels measure (const juce::AudioBuffer<float>& audio)
{
    Levels levels;
    double sum = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* samples = audio.getReadPointer (c);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double x = std::abs (static_cast<double> (samples[i]));
            levels.peak = std::max (levels.peak, x);
            sum += x * x;
            levels.clipped += x > 1.0 ? 1 : 0;
        }
    }

    const double count = static_cast<double> (audio.getNumChannels()) * audio.getNumSamples();
    levels.rms = count > 0.0 ? std::sqrt (sum / count) : 0.0;
    return levels;
}

juce::String decibels (double linear)
{
    return linear > 0.0 ? juce::String (20.0 * std::log10 (linear), 1) + " dBFS" : juce::String ("-inf dBFS");
}

double ringOutEnd (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const double threshold = measure (audio).peak * 0.001; // -60 dB
    int last = -1;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* samples = audio.getReadPointer (c);
        for (int i = audio.getNumSamples() - 1; i > last; --i)
            if (std::abs (samples[i]) > threshold)
            {
                last = i;
                break;
            }
    }

    return (last + 1) / sampleRate;
}

void printSummary (std::ostream& out, const RenderFigures& f)
{
    const auto in = measure (f.input), rendered = measure (f.output);
    const double inSeconds = f.input.getNumSamples() / f.sampleRate;
    const double outSeconds = f.output.getNumSamples() / f.sampleRate;
    const double ringOut = ringOutEnd (f.output, f.sampleRate);

    out << "input:     peak " << decibels (in.peak) << ", RMS " << decibels (in.rms) << ", " << juce::String (inSeconds, 3) << " s\n"
        << "output:    peak " << decibels (rendered.peak) << ", RMS " << decibels (rendered.rms) << ", " << juce::String (outSeconds, 3) << " s\n"
        << "tail:      output within 60 dB of its peak until " << juce::String (ringOut, 2) << " s, "
        << juce::String (ringOut - inSeconds, 2) << " s past the input's end\n"
        << "speed:     " << juce::String (outSeconds / juce::jmax (1.0e-6, f.processingSeconds), 1) << "x real time ("
        << juce::String (f.processingSeconds, 2) << " s)\n";

    if (ringOut > outSeconds - 0.05 && outSeconds > inSeconds)
        out << "note:      the output still rings at its end; a longer --tail would keep more of it\n";

    if (f.bitDepth < 32 && rendered.clipped > 0)
        out << "warning:   " << rendered.clipped << " samples beyond full scale were clipped in the " << f.bitDepth
            << "-bit output; lower --mix or write --bits 32\n";
}
