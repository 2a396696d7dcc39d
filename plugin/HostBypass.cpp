#include "plugin/PluginProcessor.h"

// The host's bypass: JUCE's wrapper calls processBlockBypassed while the host
// bypasses the plug-in; the switch either way goes through bypassFade.

void EmberHollowReverbAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    hostBypassed.store (true);

    // Not prepared: there is no reverb to run or fade from.
    if (! bypassFade.isPrepared())
        return juce::AudioProcessor::processBlockBypassed (buffer, midiMessages);

    bypassFade.isSwitching (0.0f);
    crossfadeBypass (buffer);
}

void EmberHollowReverbAudioProcessor::crossfadeBypass (juce::AudioBuffer<float>& buffer)
{
    bypassFade.process (buffer, getMainBusNumInputChannels(), [this] (juce::AudioBuffer<float>& part) { runReverb (part); });
}

void EmberHollowReverbAudioProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    hostBypassSwitch.setComponentHandler (handler);
}
