#pragma once

#include <gtest/gtest.h>

#include "PluginLoader.h"

// The built module loaded through JUCE's VST3 hosting, as a DAW loads it.
// Every call is made on this thread, which owns JUCE's message manager.
class HostedPluginTest : public ::testing::Test
{
protected:
    static std::unique_ptr<juce::AudioPluginInstance> load (double rate = 44100.0, int block = 512);

    // A plug-in parameter by its host-visible name.
    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name);

    static juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin);
    static std::vector<float> parameterValues (juce::AudioPluginInstance& plugin);
};
