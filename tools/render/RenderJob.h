#pragma once

#include "HostedReverb.h"
#include "audiofiles/InputAudioFile.h"
#include "RenderOptions.h"
#include "TemporaryOutput.h"

#include <atomic>
#include <memory>
#include <vector>

// One input rendered into its output. prepare() opens the input and sets up
// and prepares the plug-in, on the message thread as a host does; run() then streams the
// input through it into a temporary file, on any thread, a chunk at a time so
// memory stays the same whatever the length; commit() puts the results in place.
class RenderJob
{
public:
    RenderJob (const RenderOptions& options, const juce::File& input, const juce::File& output);

    bool prepare (const juce::File& bundle, const juce::MemoryBlock* state);
    bool run();

    // Renames the outputs into place and, given a state, writes it to the
    // --save-state file too.
    bool commit (const juce::MemoryBlock* state);

    // True once run() has returned, whether it succeeded or not.
    bool hasEnded() const { return ended.load(); }

    // Releases the plug-in and removes whatever was not committed; on the
    // message thread, like prepare().
    void unload();

    const juce::File& inputFile() const { return inputName; }
    const juce::String& error() const { return problem; }

    // What the render did, for standard output, and the files it wrote.
    juce::String report() const { return text; }

    HostedReverb& plugin() { return *reverb; }

    juce::int64 totalSamples() const { return total; }
    std::atomic<juce::int64> samplesDone { 0 };

private:
    bool fail (const juce::String& message) { return problem = message, false; }
    bool stream (juce::AudioFormatWriter& writer);
    bool writeSpectrogram();

    std::atomic<bool> ended { false };
    const RenderOptions& options;
    juce::File inputName, outputName;
    std::unique_ptr<InputAudioFile> input;
    std::unique_ptr<HostedReverb> reverb;
    std::unique_ptr<TemporaryOutput> output, spectrogram;
    juce::int64 total = 0;
    juce::String problem, text;

    // The spectrogram's columns, from stream() until the picture is written.
    struct Columns
    {
        std::vector<std::vector<float>> input, output;
        juce::int64 start = 0, length = 0;
    } columns;
};
