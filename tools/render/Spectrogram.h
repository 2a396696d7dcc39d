#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Writes a PNG with the spectrogram of the input above that of the output, on
// one time axis (seconds) and a logarithmic frequency axis (Hz), both coloured
// against the loudest cell of the two.
bool writeSpectrogramPng (const juce::File& file,
                          const juce::AudioBuffer<float>& input, const juce::String& inputTitle,
                          const juce::AudioBuffer<float>& output, const juce::String& outputTitle,
                          double sampleRate, juce::String& error);
