#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "plugin/PluginProcessor.h"
#include "testsupport/ParameterAccess.h"

// Stage settings as failures print them.
inline void PrintTo (const emberhollow::ConvolutionStage::Settings& s, std::ostream* out)
{
    *out << "{ set rate " << s.setRate << ", quality " << s.quality << ", type " << s.type << ", length " << s.length
         << ", " << s.channels << " ch, block " << s.maximumBlockSize << " }";
}

// A processor on the heap (the program's JUCE runtime keeps the message
// manager alive for the parameter listeners).
class ProcessorTest : public ::testing::Test
{
protected:
    std::unique_ptr<EmberHollowReverbAudioProcessor> processor = std::make_unique<EmberHollowReverbAudioProcessor>();

    // Sets a parameter in its own units through the host-notifying path.
    void set (ReverbParameter parameter, float value) { parameteraccess::setValue (*processor, parameter, value); }

    EmberHollowReverbAudioProcessor::EngineStatus status() const { return processor->getEngineStatus(); }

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

    // Prepares as a host does and runs one block, rendering offline: each block
    // then waits for the build a change asked for, so what the worker built is
    // known when the block returns.
    void prepareAndStart (double rate = 44100.0, int block = 512)
    {
        processor->setNonRealtime (true);
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        processSilence (block);
        buildsSeen = status().buildCount;
    }

    // Stages the worker built since the last call (or prepareAndStart), once
    // the next block has run: every change made before it is built by then.
    int buildsAfterNextBlock (int numSamples = 512, int inputChannels = 2)
    {
        processSilence (numSamples, inputChannels);
        const int before = buildsSeen;
        buildsSeen = status().buildCount;
        return buildsSeen - before;
    }

private:
    int buildsSeen = 0;
};
