#include "HostedReverb.h"

#include "PluginLoader.h"
#include "Vst3HostState.h"

namespace
{
bool isSettingsBlock (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    return xml != nullptr && xml->hasTagName (savedStateTag);
}
} // namespace

juce::String ReverbSettings::describe() const
{
    return "type " + juce::String (type) + " \"" + juce::String (impulseResponseNameOf (type)) + "\", length "
         + juce::String (length, 2) + " (" + juce::String (lengthSeconds(), 2) + " s), mix " + juce::String (mix, 2)
         + ", tone " + juce::String (tone, 2) + ", quality " + qualityName (quality);
}

HostedReverb::HostedReverb (std::unique_ptr<juce::AudioPluginInstance> instance, double rate, int channelCount, int samplesPerBlock)
    : plugin (std::move (instance)), sampleRate (rate), channels (channelCount), blockSize (samplesPerBlock)
{
}

std::unique_ptr<HostedReverb> HostedReverb::load (const juce::File& bundle, double sampleRate, int channels, int blockSize, juce::String& error)
{
    if (! bundle.exists())
        return error = "no plug-in bundle at " + bundle.getFullPathName(), nullptr;

    auto instance = pluginhost::loadPlugin (bundle, sampleRate, blockSize, error);
    if (instance == nullptr)
        return error = "cannot load " + bundle.getFullPathName() + ": " + error, nullptr;

    std::unique_ptr<HostedReverb> reverb (new HostedReverb (std::move (instance), sampleRate, channels, blockSize));

    for (auto* parameter : reverb->plugin->getParameters())
        for (const auto& declaration : parameterTable)
            if (parameter->getName (64) == declaration.name)
                reverb->parameters[(size_t) indexOf (declaration.parameter)] = parameter;

    for (const auto& declaration : parameterTable)
        if (reverb->parameters[(size_t) indexOf (declaration.parameter)] == nullptr)
            return error = bundle.getFullPathName() + " is not EmberHollow: it has no \"" + declaration.name + "\" parameter", nullptr;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));

    if (! reverb->plugin->setBusesLayout (layout))
        return error = "the plug-in refuses " + juce::String (channels) + " channels in and out", nullptr;

    return reverb;
}

bool HostedReverb::restoreState (const juce::MemoryBlock& state, juce::String& error)
{
    const auto restore = [this] (const juce::MemoryBlock& hostState)
    {
        plugin->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        return true;
    };

    // The plug-in's own block goes to the module as the host's component state.
    if (isSettingsBlock (state))
        return restore (vst3hoststate::wrap (state));

    if (const auto component = vst3hoststate::componentStateOf (state); component && isSettingsBlock (*component))
        return restore (state);

    error = "not a saved EmberHollow state";
    return false;
}

juce::MemoryBlock HostedReverb::saveState()
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

void HostedReverb::applyOptions (const RenderOptions& options)
{
    // Hosts set normalised values: each range mapped onto 0..1.
    const auto set = [this] (ReverbParameter which, double value)
    { parameter (which).setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, normalisedValue (which, value)))); };

    if (options.length)
        set (ReverbParameter::length, *options.length);
    if (options.mix)
        set (ReverbParameter::mix, *options.mix);
    if (options.tone)
        set (ReverbParameter::tone, *options.tone);
    if (options.quality)
        set (ReverbParameter::quality, *options.quality);
    if (options.type)
        set (ReverbParameter::type, *options.type);
}

ReverbSettings HostedReverb::settings() const
{
    // Each value in its parameter's own units.
    const auto value = [this] (ReverbParameter which)
    { return declarationOf (which).fromNormalised (static_cast<double> (parameter (which).getValue())); };

    ReverbSettings s;
    s.length = static_cast<float> (value (ReverbParameter::length));
    s.mix = static_cast<float> (value (ReverbParameter::mix));
    s.tone = static_cast<float> (value (ReverbParameter::tone));
    s.quality = juce::roundToInt (value (ReverbParameter::quality));
    s.type = juce::roundToInt (value (ReverbParameter::type));
    return s;
}

juce::AudioBuffer<float> HostedReverb::render (const juce::AudioBuffer<float>& input, int totalSamples, const std::function<void (int)>& progress)
{
    plugin->releaseResources();
    // Offline: the plug-in may take the time a change of settings needs, so the
    // render hears every setting from its first block.
    plugin->setNonRealtime (true);
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (channels, totalSamples);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    // Every block has the same size, the last one padded with silence.
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        block.clear();
        const int fromInput = juce::jlimit (0, blockSize, input.getNumSamples() - start);

        for (int c = 0; c < channels && fromInput > 0; ++c)
            block.copyFrom (c, 0, input, c, start, fromInput);

        plugin->processBlock (block, midi);

        const int kept = juce::jmin (blockSize, totalSamples - start);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, kept);

        progress (start + kept);
    }

    plugin->releaseResources();
    return output;
}
