#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <iosfwd>
#include <vector>

// A progress bar on standard error, drawn only when that is a terminal.
class ProgressBar
{
public:
    explicit ProgressBar (juce::int64 totalSamples);
    ~ProgressBar();

    void update (juce::int64 samplesDone);

private:
    void finish();

    const juce::int64 total;
    const bool shown;
    int lastPercent = -1;
};

struct Levels
{
    double peak = 0.0, rms = 0.0; // linear, over all channels
    juce::int64 clipped = 0;      // samples beyond full scale
};

// Peak, RMS and clipped samples of audio that arrives a block at a time.
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>& block, int channels, int samples);
    Levels levels() const;

private:
    double peak = 0.0, sumOfSquares = 0.0;
    juce::int64 count = 0, clipped = 0;
};

// Where audio that arrives a block at a time last comes within 60 dB of its
// peak, without keeping the audio. It keeps each sample that is louder than
// every later one by more than 0.01 dB: the last of them above the final
// threshold is the answer, to within that 0.01 dB of level, and spanning
// 60 dB in 0.01 dB steps they never number more than some 6000.
class RingOutMeter
{
public:
    RingOutMeter();
    void add (const juce::AudioBuffer<float>& block, int channels, int samples);

    // Samples from the start to just past the last one within 60 dB of the
    // peak; 0 for silence.
    juce::int64 end() const;

private:
    struct Loud
    {
        juce::int64 index;
        float level;
    };

    std::vector<Loud> louder;
    juce::int64 position = 0;
    float peak = 0.0f;
};

juce::String decibels (double linear);

struct RenderFigures
{
    Levels input, output;
    juce::int64 inputSamples, outputSamples, ringOutEnd;
    double sampleRate;
    int bitDepth;
    double processingSeconds;
};

void printSummary (std::ostream& out, const RenderFigures& figures);
