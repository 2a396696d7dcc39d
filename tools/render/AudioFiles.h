#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reading the input and writing the results, each result written to a hidden
// temporary file beside its destination and renamed into place only when complete.
struct InputAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String formatName;
};

bool readAudioFile (const juce::File& file, InputAudio& result, juce::String& error);

// Fails with a message when a file could not be created at this path.
bool checkWritable (const juce::File& file, juce::String& error);

// The output must have a .wav name: the format follows the name.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitDepth, juce::String& error);

bool writeBinaryFile (const juce::File& file, const juce::MemoryBlock& data, juce::String& error);

// Lets write fill a temporary file beside the destination and, if it says it
// succeeded, renames it into place; otherwise the temporary file is removed.
bool writeReplacing (const juce::File& file, const std::function<bool (const juce::File&)>& write, juce::String& error);
