#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Writes audio in the format the file's name gives: AIFF for .aiff/.aif, FLAC
// for .flac, otherwise WAV, where 32 bits are written as IEEE float. An
// existing file is replaced. False when the file or the format cannot take it.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitDepth);
