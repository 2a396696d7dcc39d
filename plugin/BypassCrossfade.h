#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

#include "engine/LinearRamp.h"

// The switch of the host's bypass, faded. The host's bypass stays JUCE's: the
// wrapper owns the parameter and its saved state, and once switched the output
// is exactly what JUCE's own bypass gives (the inputs pass, any further output
// is silent). Only the switch is ours: over the mix's ramp time the output
// moves in a straight line between the reverb's output and that dry signal,
// along the same LinearRamp as a mix change, so neither way clicks. While
// bypassed the reverb keeps running unheard: a wet path that stood still
// would restart with a jump of its own when it comes back.
//
// Threads: prepare() off the audio thread (prepareToPlay), the rest on the
// audio thread; nothing here allocates after prepare().
class BypassCrossfade
{
public:
    // For blocks cut into parts of at most chunkSamples, of up to maxChannels.
    void prepare (double sampleRate, double rampSeconds, int maxChannels, int chunkSamples);

    bool isPrepared() const noexcept { return dry.getNumSamples() > 0; }

    // Where the reverb's share is going: 1 running, 0 bypassed. True while it
    // is on its way. The first block after prepare() starts at its target, so
    // a project opened bypassed is dry from its first sample.
    bool isSwitching (float target) noexcept;

    // Runs the reverb on the buffer a part at a time (runReverb (part)) and
    // mixes each part's output with what JUCE's bypass would give for it:
    // the first `inputs` channels as they came in, silence after them.
    template <typename RunReverb>
    void process (juce::AudioBuffer<float>& buffer, int inputs, RunReverb&& runReverb)
    {
        const int channels = juce::jmin (buffer.getNumChannels(), dry.getNumChannels());
        const int chunk = dry.getNumSamples();
        const int n = buffer.getNumSamples();

        for (int offset = 0; offset < n; offset += chunk)
        {
            const int count = juce::jmin (chunk, n - offset);
            keepDry (buffer, inputs, channels, offset, count);

            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, count);
            runReverb (part);
            mixWithDry (part, channels);
        }
    }

    // The dry copy's memory.
    std::size_t bytes() const noexcept { return static_cast<std::size_t> (dry.getNumChannels() * dry.getNumSamples()) * sizeof (float); }

private:
    // What JUCE's bypass would give for this part, kept before the reverb
    // overwrites it.
    void keepDry (const juce::AudioBuffer<float>& buffer, int inputs, int channels, int offset, int count) noexcept;
    void mixWithDry (juce::AudioBuffer<float>& part, int channels) noexcept;

    emberhollow::LinearRamp share; // of the reverb's output against the dry signal
    bool started = false;
    juce::AudioBuffer<float> dry;
};
