#include "ReverbRig.h"

#include "tools/common/ParameterAccess.h"
#include "tests/support/TestSignals.h"

ReverbRig::ReverbRig (const RigSetup& s) : settings (s)
{
    // Offline, as a render would run: a change reaches the audio path at the
    // next block, so what each test hears does not depend on the worker's timing.
    plugin->setNonRealtime (true);
    plugin->setPlayConfigDetails (s.ins, s.outs, s.rate, s.block);
    set (ReverbParameter::type, static_cast<float> (s.type));
    set (ReverbParameter::quality, static_cast<float> (s.quality));
    set (ReverbParameter::length, s.length);
    set (ReverbParameter::mix, s.mix);
    set (ReverbParameter::tone, s.tone);
    plugin->prepareToPlay (s.rate, s.block);

    // Settles the builds the settings above asked for (duplicates of what
    // prepareToPlay built, which are not installed).
    juce::AudioBuffer<float> empty (std::max (s.ins, s.outs), 0);
    juce::MidiBuffer midi;
    plugin->processBlock (empty, midi);
    buildsAtStart = plugin->getEngineStatus().buildCount;
}

void ReverbRig::set (ReverbParameter parameter, float value)
{
    parameteraccess::setValue (*plugin, parameter, value);
}

Channels ReverbRig::render (const Channels& input, const std::vector<int>& blockSizes)
{
    const int length = static_cast<int> (input[0].size());
    const int channels = std::max (settings.ins, settings.outs);
    Channels output (static_cast<size_t> (settings.outs), std::vector<float> (static_cast<size_t> (length)));
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0; start < length;)
    {
        const int n = std::min (blockSizes[next++ % blockSizes.size()], length - start);
        juce::AudioBuffer<float> buffer (channels, n);
        buffer.clear();

        for (int c = 0; c < settings.ins; ++c)
            buffer.copyFrom (c, 0, input[static_cast<size_t> (c)].data() + start, n);

        plugin->processBlock (buffer, midi);

        for (int c = 0; c < settings.outs; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[static_cast<size_t> (c)].begin() + start);

        start += n;
    }

    return output;
}

Channels impulseInput (int channels, int length, float amplitude)
{
    Channels input (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length), 0.0f));
    for (auto& c : input)
        c[0] = amplitude;
    return input;
}

Channels noiseInput (int channels, int length, unsigned seed)
{
    return testsignals::noiseChannels (channels, length, seed, 0.5f);
}

Channels sineInput (int channels, int length, double rate, double frequency, float amplitude)
{
    return Channels (static_cast<size_t> (channels), testsignals::sine (length, frequency / rate, amplitude));
}
