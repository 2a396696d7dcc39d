#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <iosfwd>

// A progress bar on standard error, drawn only when that is a terminal.
class ProgressBar
{
public:
    explicit ProgressBar (int totalSamples);
    ~ProgressBar();

    void update (int samplesDone);

private:
    void finish();

    const int total;
    const bool shown;
    int lastPercent = -1;
};

struct Levels
{
    double peak = 0.0, rms = 0.0; // linear, over all channels
    int clipped = 0;              // samples beyond full scale
};

Levels measure (const juce::AudioBuffer<float>& audio);

juce::String decibels (double linear);

// Seconds from the start until the last sample within 60 dB of the peak.
double ringOutEnd (const juce::AudioBuffer<float>& audio, double sampleRate);

struct RenderFigures
{
    const juce::AudioBuffer<float>& input;
    const juce::AudioBuffer<float>& output;
    double sampleRate;
    int bitDepth;
    double processingSeconds;
};

void printSummary (std::ostream& out, const RenderFigures& figures);
