#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built EmberHollow module through JUCE's VST3 hosting, as a DAW does.
// Call on the message thread with a MessageManager present.
namespace pluginhost
{
// The bundle this build produced.
juce::File builtBundle();

// Loads the first plug-in of a VST3 bundle, prepared for the given rate and
// block size. Returns nullptr and fills errorMessage when it cannot.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& errorMessage);

// Describes the plug-in as the host's scan sees it.
bool describePlugin (const juce::File& bundle, juce::PluginDescription& description, juce::String& errorMessage);
} // namespace pluginhost
