#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Audio in the format a file's name gives: AIFF for .aiff/.aif/.aifc, FLAC for
// .flac, otherwise WAV, where 32 bits are written as IEEE float.

// A writer filling file, which may be a temporary file, in the format that
// destination's name gives; nullptr when the file cannot be opened or the
// format cannot take these settings.
std::unique_ptr<juce::AudioFormatWriter> createAudioFileWriter (const juce::File& file, const juce::File& destination,
                                                                double sampleRate, int channels, int bitDepth);

// Ends writer, which completes the file's header, and, for a float WAV,
// gives that header's format chunk the size field every format but integer
// PCM needs: JUCE leaves it out of mono and stereo float WAVs, and sox warns
// on each. False when the file could not be completed.
bool finishAudioFile (std::unique_ptr<juce::AudioFormatWriter> writer, const juce::File& file, const juce::File& destination, int bitDepth);

// Writes the samples to file through a temporary file beside it, so an
// existing file is replaced only by a complete one. False when it cannot.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitDepth);
