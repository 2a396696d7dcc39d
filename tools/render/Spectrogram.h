#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <deque>
#include <vector>

// The short-time spectra of audio that arrives a block at a time, for the
// columns of a spectrogram picture spread over totalSamples: each column's
// frame is filled as its samples pass and analysed once complete, so only the
// frames still open are held, never the audio. Channels are mixed to their mean.
class SpectrogramColumns
{
public:
    static constexpr int columnCount = 1000 - 72 - 84; // the picture's width less its margins

    explicit SpectrogramColumns (juce::int64 totalSamples);

    void add (const juce::AudioBuffer<float>& block, int channels, int samples);

    // Every column's levels in dBFS, per ShortTimeSpectrum bin; frames that
    // reach past the audio's end are completed with silence.
    const std::vector<std::vector<float>>& finish();

private:
    struct OpenFrame
    {
        int column;
        juce::int64 start;
        std::vector<float> samples;
    };

    void openFramesUpTo (juce::int64 position);
    void analyse (const OpenFrame& frame);

    juce::int64 total, position = 0;
    int nextColumn = 0;
    std::deque<OpenFrame> open;
    std::vector<std::vector<float>> columns;
};

// Writes a PNG with the spectrogram of the input above that of the output, on
// one time axis (seconds) and a logarithmic frequency axis (Hz), both on one
// colour scale in dBFS.
bool writeSpectrogramPng (const juce::File& file,
                          const std::vector<std::vector<float>>& input, const juce::String& inputTitle,
                          const std::vector<std::vector<float>>& output, const juce::String& outputTitle,
                          double seconds, double sampleRate);
