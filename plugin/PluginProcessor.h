#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>

#include "engine/OnePoleFilter.h"
#include "engine/PartitionedConvolver.h"
#include "engine/RateConverter.h"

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
    // Longest piece of a block that runs through the wet path in one go: every
    // converter's output buffer holds this many samples. Longer host blocks are
    // processed in pieces.
    static constexpr int maxPieceSamples = RateConverter::bufferSize;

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

    // Collected by the editor's timer: true once after each layout request.
    bool takeEditorLayoutRequest() noexcept { return editorLayoutRequested.exchange (false); }

    // Rebuilds the convolution engines from the current "type", "quality" and
    // "length". Runs on the audio thread (or while processing is stopped).
    void reloadImpulseResponse (bool stereo);
    void loadImpulseResponse (int setRate, int hostBlock, int quality, int number, float length, bool stereo);

    // Piece size the wet path uses for host blocks of n samples: n itself up to
    // maxPieceSamples, otherwise equal pieces that tile the block where possible.
    // combinedFactor is F x f, which a piece should be a multiple of.
    static int pieceSizeFor (int numSamples, int combinedFactor) noexcept;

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

    // Per channel: host-rate down/up by 2, host-rate down/up by 4,
    // quality down/up by 2, quality down/up by 4 (left at 0..7, right at 8..15).
    std::array<RateConverter, 16> rateConverters;

    int blockSize = 0;
    int previousBlockSize = 0;
    int irSetRate = 0;

    OnePoleFilter toneLowPassLeft, toneHighPassLeft, toneLowPassRight, toneHighPassRight;

    PartitionedConvolver convolverLeft, convolverRight;

    bool stereoEngines = false;

    std::array<float, maxImpulseSamples> preparedImpulse {};
    std::array<float, maxImpulseSamples> rawImpulse {};

    // The last piece of a host block that does not tile into equal pieces is
    // padded with silence to the engines' block length here.
    std::array<std::array<float, maxPieceSamples>, 2> paddedPiece {};

    // The "quality" the engines were last built for; the wet path follows it
    // rather than the parameter, which may move before the next reload runs.
    int engineQuality = 2;

private:
    void addParameters();
    void applyToneLaw (float tone);
    void requestReload();
    int currentImpulseSetRate() const;

    void processPiece (juce::AudioBuffer<float>& buffer, int offset, int count, int ins, int outs);
    BlockView runWetPath (int channel, float* samples, int count, int hostRate);

    // A reload asked for by a parameter reaction is done by the audio thread at
    // the start of its next block (or by prepareToPlay), so that a change made on
    // another thread never rebuilds the engines while processBlock uses them.
    std::atomic<bool> reloadPending { false };
    std::atomic<bool> editorLayoutRequested { false };

    std::atomic<int> reloadCount { 0 };
    std::atomic<int> layoutRequestCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmberHollowReverbAudioProcessor)
};
