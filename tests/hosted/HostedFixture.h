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

    // JUCE's VST3 host wraps the module's own component state in an XML block;
    // these take it out and put a chosen one in.
    static juce::MemoryBlock componentState (const juce::MemoryBlock& hostState);
    static juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& component);
    static std::vector<float> parameterValues (juce::AudioPluginInstance& plugin);
};
