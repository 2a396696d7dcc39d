#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The command line of emberhollow-render, checked and turned into values.
struct RenderOptions
{
    // One INPUT and its OUTPUT, or with outputDirectory set any number of
    // inputs, each written there under a name of its own with a .wav
    // extension (BatchOutputNames). outputs[i] is where inputs[i] goes.
    juce::Array<juce::File> inputs, outputs;
    juce::File outputDirectory;

    // Plug-in settings given on the command line; unset ones keep the value
    // from --state, or the plug-in's default.
    std::optional<int> type;      // 1..impulseResponseCount
    std::optional<float> length;  // 0.01..1, a share of maxImpulseSeconds
    std::optional<float> mix;     // 0..1
    std::optional<float> tone;    // 0..1
    std::optional<int> quality;   // 1 Low, 2 Mid, 3 High
    std::optional<float> dwell;   // 0..10
    std::optional<float> predelay; // milliseconds, 0..250
    std::optional<float> lowcut;  // the parameter's 0..1 (lowCutHz): 0 off
    std::vector<double> crashTimes; // seconds into the render, each a kick of the tank
    juce::File impulse;           // the user's own response, in place of a type
    juce::String preset;          // --preset NAME|FILE: the settings to start from (PresetArgument.h)

    int blockSize = 512;
    std::optional<double> tailSeconds; // unset: long enough for the length in use
    int bitDepth = 24;                 // 16, 24, or 32 (float)
    std::optional<int> outputChannels; // unset: as many as the input has
    int jobs = 0;                      // files rendered at once; 0: one per core
    bool force = false;                // render even at a rate the plug-in passes through dry

    juce::File stateIn, stateOut, spectrogram;
    // The stretch of the render the spectrogram shows: from this many seconds
    // in, for this many (unset: to the end).
    double spectrogramFrom = 0.0;
    std::optional<double> spectrogramSeconds;
    juce::File bundle; // unset: the bundle this build produced

    bool showList = false, showPresets = false, showHelp = false, showVersion = false;

    bool isBatch() const { return outputDirectory != juce::File(); }
};

struct ParsedCommandLine
{
    RenderOptions options;
    juce::String error; // empty when the command line is usable
};

ParsedCommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory);

juce::String usageText();

// "NUMBER  NAME  GROUP" lines for every impulse response.
juce::String impulseResponseList();

// A type from its number or its display name (any letter case). On a mismatch
// returns nothing and describes the closest names in error.
std::optional<int> findImpulseResponse (const juce::String& text, juce::String& error);

juce::String qualityName (int quality);
