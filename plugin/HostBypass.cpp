#include "plugin/PluginProcessor.h"

// The host's bypass stays JUCE's: the wrapper owns the parameter and its saved
// state, and once switched the output is exactly what JUCE's own bypass gives
// (the inputs pass, any further output is silent). Only the switch itself is
// ours: over the mix's ramp time the output moves in a straight line between the
// reverb's output and that dry signal, along the same LinearRamp as a mix
// change, so neither way clicks. While bypassed the reverb keeps running unheard: a wet path that
// stood still would restart with a jump of its own when it comes back.

void EmberHollowReverbAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    hostBypassed.store (true);

    // Not prepared: there is no reverb to run or fade from.
    if (bypassDry.getNumSamples() == 0)
        return juce::AudioProcessor::processBlockBypassed (buffer, midiMessages);

    isSwitchingBypass (0.0f);
    crossfadeBypass (buffer);
}

bool EmberHollowReverbAudioProcessor::isSwitchingBypass (float target) noexcept
{
    // The first block after prepareToPlay starts where the host is: a project
    // opened bypassed is dry from its first sample.
    if (! bypassStarted || bypassDry.getNumSamples() == 0)
        bypassShare.jumpTo (target);

    bypassStarted = true;
    bypassShare.setTarget (target);
    return ! bypassShare.isSteady();
}

void EmberHollowReverbAudioProcessor::crossfadeBypass (juce::AudioBuffer<float>& buffer)
{
    const int inputs = getMainBusNumInputChannels();
    const int channels = juce::jmin (buffer.getNumChannels(), bypassDry.getNumChannels());
    const int chunk = bypassDry.getNumSamples();
    const int n = buffer.getNumSamples();

    for (int offset = 0; offset < n; offset += chunk)
    {
        const int count = juce::jmin (chunk, n - offset);

        // What JUCE's bypass would give for this part, kept before the reverb
        // overwrites it.
        for (int c = 0; c < channels; ++c)
        {
            if (c < inputs)
                bypassDry.copyFrom (c, 0, buffer, c, offset, count);
            else
                bypassDry.clear (c, 0, count);
        }

        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, count);
        runReverb (part);

        for (int i = 0; i < count; ++i)
        {
            const float share = bypassShare.next();

            for (int c = 0; c < channels; ++c)
            {
                const float dry = bypassDry.getSample (c, i);
                part.setSample (c, i, share == 0.0f ? dry : dry + share * (part.getSample (c, i) - dry));
            }
        }
    }
}

void EmberHollowReverbAudioProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    hostBypassSwitch.setComponentHandler (handler);
}
