#include "ReverbRig.h"

#include "testsupport/ParameterAccess.h"
#include "analysis/TestSignals.h"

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
    const Channels ins (input.begin(), input.begin() + std::min (static_cast<std::ptrdiff_t> (input.size()), static_cast<std::ptrdiff_t> (settings.ins)));
    return blockrendering::renderInBlocks (*plugin, ins, blockSizes, settings.outs);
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
