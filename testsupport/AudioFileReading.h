#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Reads back an audio file (WAV, AIFF, FLAC, Ogg) as the tests check it.
namespace audiofilereading
{
struct ReadBack
{
    juce::AudioBuffer<float> samples; // no channels when the file could not be read
    double rate = 0.0;
    int bits = 0;
    bool floatingPoint = false;
};

inline ReadBack readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ReadBack result;
    if (reader == nullptr)
        return result;

    result.rate = reader->sampleRate;
    result.bits = static_cast<int> (reader->bitsPerSample);
    result.floatingPoint = reader->usesFloatingPointData;
    result.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&result.samples, 0, result.samples.getNumSamples(), 0, true, true);
    return result;
}
} // namespace audiofilereading
