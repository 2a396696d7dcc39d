#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>

#include "engine/OnePoleFilter.h"

// The object a host creates for each instance of the plug-in. Every buffer the
// reverb needs lives inside it, so the only allocation is the processor itself.
//
// The members named below are read by the editor and the tests; only the
// processor writes them.
class EmberHollowReverbAudioProcessor : public juce::AudioProcessor,
                                        public juce::AudioProcessorListener
{
public:
    static constexpr int numTypes = 38;
    static constexpr int maxBlockSamples = 16384;
    static constexpr int maxImpulseSamples = 192000;

    EmberHollowReverbAudioProcessor();
    ~EmberHollowReverbAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;

    // Asks the open editor, if any, to lay itself out again on its next tick.
    void requestEditorLayout();

    // Rebuilds the convolution engines from the current "type", "quality" and
    // "length". Runs on the audio thread (or while processing is stopped).
    void reloadImpulseResponse (bool stereo);

    // Number of impulse-response reloads that have run (for diagnostics).
    int getReloadCount() const noexcept { return reloadCount.load(); }
    // Number of times the editor was asked to lay itself out again.
    int getLayoutRequestCount() const noexcept { return layoutRequestCount.load(); }

    //==============================================================================
    std::function<juce::String (int, int)> typeToText;
    std::array<juce::String, numTypes> typeNames;

    juce::AudioParameterInt* typeParameter = nullptr;
    juce::AudioParameterInt* qualityParameter = nullptr;
    juce::AudioParameterFloat* lengthParameter = nullptr;
    juce::AudioParameterFloat* mixParameter = nullptr;
    juce::AudioParameterFloat* toneParameter = nullptr;

    int lastType = -1;
    int lastQuality = -1;
    float lastTone = -1.0f;
    float lastLength = -1.0f;

    std::array<float, maxBlockSamples> dryLeft {};
    std::array<float, maxBlockSamples> dryRight {};

    int blockSize = 0;
    int previousBlockSize = 0;
    int irSetRate = 0;

    OnePoleFilter toneLowPassLeft, toneHighPassLeft, toneLowPassRight, toneHighPassRight;

    bool stereoEngines = false;

    std::array<float, maxImpulseSamples> preparedImpulse {};
    std::array<float, maxImpulseSamples> rawImpulse {};

private:
    void addParameters();
    void applyToneLaw (float tone);
    void requestReload();
    int currentImpulseSetRate() const;

    // A reload asked for by a parameter reaction is done by the audio thread at
    // the start of its next block (or by prepareToPlay), so that a change made on
    // another thread never rebuilds the engines while processBlock uses them.
    std::atomic<bool> reloadPending { false };

    std::atomic<int> reloadCount { 0 };
    std::atomic<int> layoutRequestCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmberHollowReverbAudioProcessor)
};
