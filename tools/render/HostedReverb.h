#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

#include "plugin/ParameterTable.h"

// The five settings as the plug-in holds them.
struct ReverbSettings
{
    int type = 1;
    float length = 0.5f; // share of maxImpulseSeconds
    float mix = 0.5f;
    float tone = 0.5f;
    int quality = 2;

    double lengthSeconds() const { return ::lengthSeconds (length); }
    juce::String describe() const;
};

// The EmberHollow module loaded through JUCE's VST3 hosting and set up for one
// file: its rate, its channel count (in = out) and a fixed block size.
class HostedReverb
{
public:
    static std::unique_ptr<HostedReverb> load (const juce::File& bundle, double sampleRate, int channels, int blockSize, juce::String& error);

    // Accepts a state written by --save-state, or the plug-in's own settings block.
    bool restoreState (const juce::MemoryBlock& state, juce::String& error);
    juce::MemoryBlock saveState();

    void applyOptions (const RenderOptions& options);
    ReverbSettings settings() const;

    // Runs the input and then silence through the plug-in in whole blocks and
    // returns the first totalSamples of output. progress gets the samples done.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int totalSamples, const std::function<void (int)>& progress);

private:
    HostedReverb (std::unique_ptr<juce::AudioPluginInstance>, double sampleRate, int channels, int blockSize);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double sampleRate;
    int channels, blockSize;
    // The module's parameters at their indices in the parameter table.
    std::array<juce::AudioProcessorParameter*, parameterCount> parameters {};

    juce::AudioProcessorParameter& parameter (ReverbParameter which) const { return *parameters[(size_t) indexOf (which)]; }
};
