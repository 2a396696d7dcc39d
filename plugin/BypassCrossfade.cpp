/*
 * Blends the reverb's output with a dry copy of the input. isSwitching() sets where the share is
 * heading; then, for each part, process() calls keepDry() before the reverb runs and mixWithDry()
 * after it. The ramp in share carries on from part to part.
 */
#include "plugin/BypassCrossfade.h"

void BypassCrossfade::prepare (double sampleRate, double rampSeconds, int maxChannels, int chunkSamples)
{
    dry.setSize (maxChannels, chunkSamples, false, true, false);
    share.prepare (sampleRate, rampSeconds, 1.0f);
    started = false;
}

bool BypassCrossfade::isSwitching (float target) noexcept
{
    if (! started || ! isPrepared())
        share.jumpTo (target);

    started = true;
    share.setTarget (target);
    return ! share.isSteady();
}

void BypassCrossfade::keepDry (const juce::AudioBuffer<float>& buffer, int inputs, int channels, int offset, int count) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        if (c < inputs)
            dry.copyFrom (c, 0, buffer, c, offset, count);
        else
            dry.clear (c, 0, count);
    }
}

void BypassCrossfade::mixWithDry (juce::AudioBuffer<float>& part, int channels) noexcept
{
    for (int i = 0; i < part.getNumSamples(); ++i)
    {
        // One step per sample, shared by all channels, so they fade together.
        const float reverbShare = share.next();

        for (int c = 0; c < channels; ++c)
        {
            const float drySample = dry.getSample (c, i);
            // Zero is a case of its own because 0 times an infinite or NaN reverb sample is still
            // NaN. At a share of 0.25, dry 0.8 and reverb 0.4 give 0.7.
            part.setSample (c, i, reverbShare == 0.0f ? drySample : drySample + reverbShare * (part.getSample (c, i) - drySample));
        }
    }
}
