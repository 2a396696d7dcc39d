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
        // Leaves the switch for the final return, which also catches a value outside the enum.
        case ToneSetting::Filter::none: break;
    }

    return ToneStage::Selection::none;
}
} // namespace

Reverb::Block EmberHollowReverbAudioProcessor::blockSettings() const noexcept
{
    return { toneSelectionFor (parameters.tone.get()), parameters.mix.get(), isNonRealtime() };
}

// The host allows prepareToPlay to take its time: the first stage is built
// here, so the first block already has the reverb.
void EmberHollowReverbAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    reactions.adopt();
    applyToneLaw();
    bypassFade.prepare (sampleRate, DryWetMix::rampSeconds, Reverb::maxChannels, ReverbChain::maxChunkSamples);

    reverb.prepare (sampleRate, maximumExpectedSamplesPerBlock, getTotalNumInputChannels(), getTotalNumOutputChannels(), blockSettings());
}

void EmberHollowReverbAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    hostBypassed.store (false);

    if (bypassFade.isSwitching (1.0f))
        crossfadeBypass (buffer);
    else
        runReverb (buffer);
}

void EmberHollowReverbAudioProcessor::runReverb (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    // A host buffer holds at least as many channels as the layout declares;
    // never trust that blindly.
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), Reverb::maxChannels);
    // Clamped apart from the inputs: a mono-in, stereo-out layout with a two-channel buffer gives
    // ins 1 and outs 2.
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels(), Reverb::maxChannels);

    reverb.process (buffer.getArrayOfWritePointers(), ins, outs, buffer.getNumSamples(), blockSettings());
}
