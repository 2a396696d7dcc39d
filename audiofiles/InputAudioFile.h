#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// An audio file to read (a file to render, an impulse response to load), a
// stretch at a time so that a file of any length takes the same memory. Opening checks that the whole of it can be
// read: a file whose data ends before its header says, a header with no data
// after it and a FLAC file that does not decode cleanly are refused there, and
// the reads check again as they go.
class InputAudioFile
{
public:
    // How messages name the file: by its full path (a command-line tool) or by
    // its name alone (a plug-in's panel).
    enum class Naming { fullPath, fileName };

    static std::unique_ptr<InputAudioFile> open (const juce::File& file, juce::String& error, Naming naming = Naming::fullPath);
    ~InputAudioFile();

    int channels() const { return static_cast<int> (reader->numChannels); }
    double sampleRate() const { return reader->sampleRate; }
    juce::int64 length() const { return reader->lengthInSamples; }
    juce::String formatName() const { return reader->getFormatName(); }

    // Reads count samples from start into the first channels of into.
    bool read (juce::AudioBuffer<float>& into, juce::int64 start, int count, juce::String& error);

private:
    class ShortReadStream;

    InputAudioFile (const juce::File&, juce::String shownName, std::unique_ptr<juce::AudioFormatReader>, ShortReadStream*);

    juce::File file;
    juce::String shownName;
    std::unique_ptr<juce::AudioFormatReader> reader;
    ShortReadStream* stream; // owned by reader; null where short reads are normal
};
