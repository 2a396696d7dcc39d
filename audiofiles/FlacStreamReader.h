#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Reads a FLAC stream with libFLAC, as a juce::AudioFormatReader (float
// samples, full scale 1): for the user's impulse-response files, the files the
// render tool reads, and the FLAC a saved state carries. JUCE 7.0.5's own FLAC
// reader widens negative samples by shifting them left, which is undefined in
// C++17; this one scales them. A frame that does not decode makes the read
// fail rather than play as silence.
class FlacStreamReader : public juce::AudioFormatReader
{
public:
    // Whether the stream starts with FLAC's signature (its position is kept).
    static bool startsAsFlac (juce::InputStream& stream);

    // A reader for the stream (which it owns from then on), or null when the
    // stream is not FLAC or its header does not read.
    static std::unique_ptr<FlacStreamReader> open (std::unique_ptr<juce::InputStream> stream);
    ~FlacStreamReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    struct Decoder;

    explicit FlacStreamReader (juce::InputStream* stream);
    bool decodeFrameAt (juce::int64 position);

    std::unique_ptr<Decoder> decoder;
};
