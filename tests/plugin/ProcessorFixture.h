#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "plugin/PluginProcessor.h"
#include "tests/support/ParameterAccess.h"

// A processor on the heap (it holds every engine buffer inline), with JUCE's
// message manager alive for the parameter listeners.
class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<EmberHollowReverbAudioProcessor> processor = std::make_unique<EmberHollowReverbAudioProcessor>();

    // Sets a parameter in its own units through the host-notifying path.
    void set (const char* id, float value) { parameteraccess::setParameter (*processor, id, value); }

    // Runs one block of silence with the given number of input channels
    // (the processor is switched to that layout first, as a host would).
    void processSilence (int numSamples, int inputChannels = 2)
    {
        if (processor->getTotalNumInputChannels() != inputChannels)
            processor->setPlayConfigDetails (inputChannels, 2, processor->getSampleRate(), numSamples);

        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    void prepareAndStart (double rate = 44100.0, int block = 512)
    {
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        processSilence (block);
    }
};
