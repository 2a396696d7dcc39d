#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

#include "plugin/ParameterTable.h"

// The settings as the plug-in holds them.
struct ReverbSettings
{
    int type = 1;
    float length = 0.5f; // share of maxImpulseSeconds
    float mix = 0.5f;
    float tone = 0.5f;
    int quality = 2;
    float dwell = 0.0f;    // 0..10
    float predelay = 0.0f; // ms
    float lowcut = 0.0f;   // the parameter's 0..1 (lowCutHz)

    // The user's file in use in place of the type, if any: its name and the
    // whole file's length.
    juce::String fileName;
    double fileSeconds = 0.0;

    // Seconds of response the length setting asks for, and what it keeps of
    // the response in use (the type's or the file's), which may be shorter.
    double lengthSeconds() const { return ::lengthSeconds (length); }
    double lengthUsedSeconds() const;
    juce::String describe() const;
};

// The EmberHollow module loaded through JUCE's VST3 hosting and set up for one
// file: its rate, its channels in and out and a fixed block size.
class HostedReverb
{
public:
    static std::unique_ptr<HostedReverb> load (const juce::File& bundle, double sampleRate, int inputChannels, int outputChannels,
                                               int blockSize, juce::String& error);

    // Accepts a state written by --save-state, or the plug-in's own block
    // (settings, then the FLAC of a file it holds), when the plug-in takes
    // every value in it, and the file, as they stand.
    bool restoreState (const juce::MemoryBlock& state, juce::String& error);
    juce::MemoryBlock saveState();

    void applyOptions (const RenderOptions& options);
    ReverbSettings settings() const;

    // Readies the plug-in to render from the start, offline.
    void prepare();

    // Processes one block of blockSize samples in place: the input in its
    // first channels, the output in all of them on return. A crash time
    // (applyOptions) within the block kicks the tank at its sample, as a
    // note-on of full velocity.
    void process (juce::AudioBuffer<float>& block);

    void release();

    int inputChannels() const { return inputs; }
    int outputChannels() const { return outputs; }
    int samplesPerBlock() const { return blockSize; }

private:
    HostedReverb (std::unique_ptr<juce::AudioPluginInstance>, double sampleRate, int inputChannels, int outputChannels, int blockSize);

    // The first value of the state the plug-in did not take as it stands, or an empty text.
    juce::String findRefusedValue (const juce::MemoryBlock& statedBlock);

    // Notes which file, if any, the plug-in now uses in place of the type.
    void noteFileInUse();

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double sampleRate;
    int inputs, outputs, blockSize;
    juce::MidiBuffer midi;
    std::vector<juce::int64> crashSamples; // in order
    juce::int64 position = 0;              // the next block's first sample since prepare()
    juce::String fileName;
    double fileSeconds = 0.0;
    // The module's parameters at their indices in the parameter table.
    std::array<juce::AudioProcessorParameter*, parameterCount> parameters {};

    juce::AudioProcessorParameter& parameter (ReverbParameter which) const { return *parameters[(size_t) indexOf (which)]; }
};
