#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <deque>
#include <vector>

// The short-time spectra of audio that arrives a block at a time, for the
// columns of a spectrogram picture spread over a stretch of it (the whole
// render, or the part --spectrogram-from/--spectrogram-seconds chose): each column's
// frame is filled as its samples pass and analysed once complete, so only the
// frames still open are held, never the audio. Channels are mixed to their mean.
class SpectrogramColumns
{
public:
    static constexpr int columnCount = 1000 - 72 - 84; // the picture's width less its margins

    // The stretch of length samples from start, counted from the audio's first sample.
    SpectrogramColumns (juce::int64 start, juce::int64 length);

    juce::int64 startSample() const { return start; }
    juce::int64 length() const { return total; }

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

    juce::int64 start, total, position = 0;
    int nextColumn = 0;
    std::deque<OpenFrame> open;
    std::vector<std::vector<float>> columns;
};

// Writes into file, in the format destination's name gives (PNG or JPEG),
// the spectrogram of the input above that of the output, on one time axis
// (seconds from startSeconds) and a logarithmic frequency axis (Hz), both on
// one colour scale in dBFS.
bool writeSpectrogramPicture (const juce::File& file, const juce::File& destination,
                              const std::vector<std::vector<float>>& input, const juce::String& inputTitle,
                              const std::vector<std::vector<float>>& output, const juce::String& outputTitle,
                              double startSeconds, double seconds, double sampleRate);
