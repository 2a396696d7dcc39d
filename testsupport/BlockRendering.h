#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

// The block loop of a host: a signal fed to a processor one call at a time.
// Works on any juce::AudioProcessor, the plug-in's own or a hosted instance.
namespace blockrendering
{
// Channels of samples, each as long as the others.
using Channels = std::vector<std::vector<float>>;

// Runs `input` through the processor in calls whose sizes are taken in turn
// from `sizes` (cycled; a size may be 0, the last call is cut to what is left).
// Each call gets a fresh buffer of max(input channels, outputs) channels: the
// input's channels, then silence. Returns the first `outputs` channels of every
// call (as many as the input has when outputs is 0). Before call k,
// beforeCall (k) may change settings as a host's automation would, and
// midiFor (start, n, midi) may put events into the call's MIDI buffer, at
// offsets in the call, for the call of n samples from stream sample start.
using MidiFor = std::function<void (int start, int n, juce::MidiBuffer& midi)>;

inline Channels renderInBlocks (juce::AudioProcessor& processor, const Channels& input, const std::vector<int>& sizes,
                                int outputs = 0, const std::function<void (int call)>& beforeCall = {}, const MidiFor& midiFor = {})
{
    if (std::none_of (sizes.begin(), sizes.end(), [] (int n) { return n > 0; }))
        throw std::invalid_argument ("renderInBlocks needs a block size above 0");

    const int ins = static_cast<int> (input.size());
    const int outs = outputs > 0 ? outputs : ins;
    const int length = input.empty() ? 0 : static_cast<int> (input[0].size());
    Channels output (static_cast<size_t> (outs), std::vector<float> (static_cast<size_t> (length)));
    juce::MidiBuffer midi;

    for (int start = 0, call = 0; start < length; ++call)
    {
        if (beforeCall)
            beforeCall (call);

        const int n = std::min (sizes[static_cast<size_t> (call) % sizes.size()], length - start);
        juce::AudioBuffer<float> buffer (std::max (ins, outs), n);
        buffer.clear();
        for (int c = 0; c < ins; ++c)
            buffer.copyFrom (c, 0, input[static_cast<size_t> (c)].data() + start, n);

        midi.clear();
        if (midiFor)
            midiFor (start, n, midi);
        processor.processBlock (buffer, midi);

        for (int c = 0; c < outs; ++c)
            std::copy_n (buffer.getReadPointer (c), n, output[static_cast<size_t> (c)].begin() + start);
        start += n;
    }

    return output;
}

// The largest magnitude over every channel.
inline double peak (const Channels& x)
{
    double p = 0.0;
    for (const auto& c : x)
        for (const float v : c)
            p = std::max (p, std::abs (static_cast<double> (v)));
    return p;
}

// The largest difference of two renders of the same channels and length.
inline double largestDifference (const Channels& a, const Channels& b)
{
    double d = 0.0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            d = std::max (d, std::abs (static_cast<double> (a[c][i]) - b[c][i]));
    return d;
}

inline Channels toChannels (const juce::AudioBuffer<float>& buffer)
{
    Channels channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return channels;
}

inline juce::AudioBuffer<float> toBuffer (const Channels& channels)
{
    const int length = channels.empty() ? 0 : static_cast<int> (channels[0].size());
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), length);
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom (static_cast<int> (c), 0, channels[c].data(), length);
    return buffer;
}
} // namespace blockrendering
