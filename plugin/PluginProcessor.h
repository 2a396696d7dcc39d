#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>

#include "engine/ReverbChain.h"
#include "engine/ReverbLoader.h"
#include "plugin/HostBypassSwitch.h"

// The object a host creates for each instance of the plug-in: parameters and
// their reactions, saved state, and the hand-off to the reverb chain.
//
// Threads: the host's audio thread runs processBlock; parameter reactions run
// on whichever thread changed the parameter (the audio thread too, for host
// automation), so they only set atomics and wake the loader. Impulse responses
// and engines are built on the loader's worker thread (or in prepareToPlay) and
// reach the audio thread through a lock-free slot; the audio thread never
// allocates, locks or waits, except in offline rendering, where it waits for a
// pending build so that a render hears every change from the next block on.
//
// The members named below are read by the editor and the tests; only the
// processor writes them.
class EmberHollowReverbAudioProcessor : public juce::AudioProcessor,
                                        public juce::AudioProcessorListener,
                                        public juce::VST3ClientExtensions
{
public:
    // Time over which "mix" moves to a new value.
    static constexpr double mixRampSeconds = 0.015;

    EmberHollowReverbAudioProcessor();
    ~EmberHollowReverbAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass, which JUCE's wrapper owns: its dry signal, reached
    // through a short cross-fade so that switching does not click; the reverb
    // runs on unheard meanwhile (see HostBypass.cpp).
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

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

    // Collected by the editor's timer: true once after each layout request.
    bool takeEditorLayoutRequest() noexcept { return editorLayoutRequested.exchange (false); }

    // What the reverb is running, for tests and diagnostics. Read it while the
    // audio thread is not processing.
    struct EngineStatus
    {
        bool installed = false;                   // a stage is in the chain
        ConvolutionStage::Settings settings;      // what that stage was built for
        int impulseLength = 0;                    // its response, at the processing rate
        int buildCount = 0;                       // stages the worker has built (prepareToPlay builds its own)
        long long silentSamplesSkipped = 0;       // host samples the chain skipped as silent
        int lowPassCutoffHz = 0, highPassCutoffHz = 0; // tone filters' cutoffs as the tone law set them
        std::size_t memoryBytes = 0;              // the processor with every buffer and stage it holds
    };
    EngineStatus getEngineStatus() const;

    // The settings a stage would be built with now.
    ConvolutionStage::Settings currentStageSettings() const;

    // Whether the host bypasses the plug-in, as the audio thread last heard it
    // (from the wrapper's bypass: the host's button, automation, a restored
    // project or the editor's footswitch). False until the first block.
    bool isHostBypassed() const noexcept { return hostBypassed.load(); }
    HostBypassSwitch& getHostBypassSwitch() noexcept { return hostBypassSwitch; }

    // Number of times the editor was asked to lay itself out again.
    int getLayoutRequestCount() const noexcept { return layoutRequestCount.load(); }

    //==============================================================================
    juce::AudioParameterInt* typeParameter = nullptr;
    juce::AudioParameterInt* qualityParameter = nullptr;
    juce::AudioParameterFloat* lengthParameter = nullptr;
    juce::AudioParameterFloat* mixParameter = nullptr;
    juce::AudioParameterFloat* toneParameter = nullptr;

    int lastType = -1;
    int lastQuality = -1;
    float lastTone = -1.0f;
    float lastLength = -1.0f;

private:
    void addParameters();
    void applyToneLaw (float tone);
    void requestReload();

    void prepareChain (double sampleRate, int maximumBlockSize, int channels);
    void collectStages() noexcept;
    void retire (std::unique_ptr<ConvolutionStage> stage) noexcept;
    void updateTone() noexcept;
    void mixInto (juce::AudioBuffer<float>& buffer, int offset, int count, int ins, int outs) noexcept;
    void runReverb (juce::AudioBuffer<float>& buffer);
    bool isSwitchingBypass (float target) noexcept;
    void crossfadeBypass (juce::AudioBuffer<float>& buffer, float target);

    ReverbChain chain;
    ReverbLoader loader { [this] { return currentStageSettings(); } };

    // What the stages must be built for: set by prepareToPlay, read by the
    // loader's worker.
    std::atomic<int> preparedSetRate { 44100 };
    std::atomic<int> preparedChannels { 2 };
    std::atomic<int> preparedSetRateBlock { 0 };

    // Cutoffs the tone law last chose, read by the audio thread once per block.
    std::atomic<int> lowPassCutoffHz { 21100 };
    std::atomic<int> highPassCutoffHz { 10 };

    // A built stage the chain could not take yet (two fades still running).
    std::unique_ptr<ConvolutionStage> waitingStage;
    // Stages on their way back to the loader, when its hand-back places are full.
    std::array<std::unique_ptr<ConvolutionStage>, 4> retiring;

    juce::AudioBuffer<float> wetBuffer;
    juce::SmoothedValue<float> mixValue;

    // Share of the reverb's output against the bypass's dry signal: 1 running,
    // 0 bypassed, in between while switching; below 0 until the first block.
    float bypassShare = -1.0f;
    juce::AudioBuffer<float> bypassDry;
    std::atomic<bool> hostBypassed { false };
    HostBypassSwitch hostBypassSwitch;

    std::atomic<bool> editorLayoutRequested { false };
    std::atomic<int> layoutRequestCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmberHollowReverbAudioProcessor)
};
