#include "plugin/PluginProcessor.h"

#include "plugin/ToneLaw.h"

namespace
{
ToneStage::Selection toneSelectionFor (float tone) noexcept
{
    switch (toneSettingFor (tone).filter)
    {
        case ToneSetting::Filter::lowPass: return ToneStage::Selection::lowPass;
        case ToneSetting::Filter::highPass: return ToneStage::Selection::highPass;
        case ToneSetting::Filter::none: break;
    }

    return ToneStage::Selection::none;
}
} // namespace

ConvolutionStage::Settings EmberHollowReverbAudioProcessor::currentStageSettings() const
{
    ConvolutionStage::Settings s;
    s.setRate = preparedSetRate.load();
    s.quality = juce::roundToInt (qualityParameter->get());
    s.type = juce::roundToInt (typeParameter->get());
    s.length = lengthParameter->get();
    s.channels = preparedChannels.load();
    s.maximumBlockSize = preparedSetRateBlock.load();
    return s;
}

void EmberHollowReverbAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    lastLength = lengthParameter->get();
    lastType = juce::roundToInt (typeParameter->get());
    lastQuality = juce::roundToInt (qualityParameter->get());
    lastTone = toneParameter->get();

    prepareChain (sampleRate, maximumExpectedSamplesPerBlock, juce::jlimit (1, 2, getTotalNumInputChannels()));
}

// The host allows prepareToPlay to take its time: the first stage is built
// here, so the first block already has the reverb.
void EmberHollowReverbAudioProcessor::prepareChain (double sampleRate, int maximumBlockSize, int channels)
{
    // A maximum of 0 or less says nothing useful; plan for a common size and let
    // the chain split anything longer.
    chain.prepare (sampleRate, maximumBlockSize > 0 ? maximumBlockSize : 1024);
    wetBuffer.setSize (ReverbChain::maxChannels, ReverbChain::maxChunkSamples, false, true, false);
    bypassDry.setSize (ReverbChain::maxChannels, ReverbChain::maxChunkSamples, false, true, false);
    bypassShare = -1.0f;

    preparedSetRate.store (chain.getSetRate());
    preparedChannels.store (channels);
    preparedSetRateBlock.store (chain.getMaximumSetRateBlock());

    applyToneLaw (toneParameter->get());
    chain.setTone (toneSelectionFor (toneParameter->get()), lowPassCutoffHz.load(), highPassCutoffHz.load(), ReverbChain::ToneChange::jump);

    mixValue.reset (sampleRate > 0.0 ? sampleRate : 44100.0, mixRampSeconds);
    mixValue.setCurrentAndTargetValue (mixParameter->get());

    // This build answers every request so far; one still running on the worker
    // is rejected when it arrives.
    loader.supersede();
    waitingStage.reset();
    auto stage = ReverbLoader::build (currentStageSettings());
    chain.install (stage);
}

void EmberHollowReverbAudioProcessor::retire (std::unique_ptr<ConvolutionStage> stage) noexcept
{
    if (stage == nullptr)
        return;

    for (auto& slot : retiring)
    {
        if (slot == nullptr)
        {
            slot = std::move (stage);
            break;
        }
    }

    for (auto& slot : retiring)
        loader.retire (slot);

    // Every place taken, which would take a worker stalled for many blocks:
    // freeing here is the lesser evil than keeping the stage forever.
    stage.reset();
}

void EmberHollowReverbAudioProcessor::collectStages() noexcept
{
    // Offline, a change must be heard from the next block on: wait for its build.
    if (isNonRealtime() && loader.isBehind())
        loader.waitUntilBuilt();

    while (auto finished = chain.takeFinishedStage())
        retire (std::move (finished));

    if (auto built = loader.takeBuilt())
    {
        retire (std::move (waitingStage));
        waitingStage = std::move (built);
    }

    if (waitingStage == nullptr)
        return;

    // A stage answering a request prepareToPlay has since answered, one for
    // another rate or block size, or a copy of the running one goes back
    // unheard. A useful one waits while two earlier stages are still fading out.
    const auto& built = waitingStage->getSettings();
    const auto* running = chain.getStage();
    const bool fitsChain = built.setRate == chain.getSetRate() && built.maximumBlockSize == chain.getMaximumSetRateBlock();
    const bool useful = loader.isCurrent (*waitingStage) && fitsChain && (running == nullptr || running->getSettings() != built);

    if (! useful)
        retire (std::move (waitingStage));
    else
        chain.install (waitingStage);
}

void EmberHollowReverbAudioProcessor::updateTone() noexcept
{
    chain.setTone (toneSelectionFor (toneParameter->get()), lowPassCutoffHz.load(), highPassCutoffHz.load());
}

void EmberHollowReverbAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    hostBypassed.store (false);

    if (isSwitchingBypass (1.0f))
        crossfadeBypass (buffer, 1.0f);
    else
        runReverb (buffer);
}

void EmberHollowReverbAudioProcessor::runReverb (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    // A host buffer holds at least as many channels as the layout declares;
    // never trust that blindly.
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), 2);
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();

    for (int channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, n);

    collectStages();

    if (n == 0 || ins == 0 || ! chain.isSupportedRate())
        return;

    // The layout changed without a new prepareToPlay: build for it.
    if (ins != preparedChannels.load())
    {
        preparedChannels.store (ins);
        loader.request();
    }

    updateTone();
    mixValue.setTargetValue (mixParameter->get());

    for (int offset = 0; offset < n; offset += ReverbChain::maxChunkSamples)
    {
        const int count = juce::jmin (ReverbChain::maxChunkSamples, n - offset);
        const float* in[2] = { buffer.getReadPointer (0, offset), buffer.getReadPointer (ins - 1, offset) };
        float* wet[2] = { wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1) };

        // At mix 0 the wet path stands still and the dry signal passes as it is.
        if (mixValue.getTargetValue() == 0.0f && ! mixValue.isSmoothing())
        {
            chain.skip (count);
            wetBuffer.clear (0, count);
        }
        else
            chain.process (in, wet, ins, count);

        mixInto (buffer, offset, count, ins, outs);
    }
}

void EmberHollowReverbAudioProcessor::mixInto (juce::AudioBuffer<float>& buffer, int offset, int count, int ins, int outs) noexcept
{
    const float* wetLeft = wetBuffer.getReadPointer (0);
    const float* wetRight = wetBuffer.getReadPointer (1);
    float* out0 = buffer.getWritePointer (0, offset);
    float* out1 = outs > 1 ? buffer.getWritePointer (1, offset) : nullptr;
    const float* dryRight = ins > 1 ? buffer.getReadPointer (1, offset) : nullptr;

    // A steady mix is exactly (1 - m) dry + m wet: dry alone at 0, wet alone at 1.
    for (int i = 0; i < count; ++i)
    {
        const float m = mixValue.getNextValue();
        const float left = (1.0f - m) * out0[i] + m * wetLeft[i];

        if (ins == 1)
        {
            out0[i] = left;

            if (out1 != nullptr)
                out1[i] = left;
        }
        else if (out1 == nullptr)
        {
            out0[i] = 0.5f * (((left + m * wetRight[i]) + (1.0f - m) * dryRight[i]));
        }
        else
        {
            out0[i] = left;
            out1[i] = (1.0f - m) * dryRight[i] + m * wetRight[i];
        }
    }
}
