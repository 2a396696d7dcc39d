/*
 * Hosts the reverb plug-in for offline rendering and checks that it really holds the settings a
 * render asks for. load finds the plug-in's parameters and fixes its channel layout; a saved state
 * can then be restored and single options laid over it, before prepare, a run of process calls and
 * release. Settings are read back from the live parameters, while the impulse response file is
 * known only from the plug-in's saved state, so its name and length are cached after each change
 * made here. Crash times are held as sample positions and become MIDI notes as the render position
 * passes them.
 */
#include "HostedReverb.h"

#include <algorithm>

#include "NumberText.h"
#include "PluginLoader.h"
#include "RenderState.h"
#include "Vst3HostState.h"
#include "engine/ImpulseLibrary.h"
#include "state/SavedStateBlock.h"

using namespace emberhollow;

// A length setting of 4 s with a 2.5 s response gives 2.5 s, and one of 1 s gives 1 s. A non-empty
// file name is what tells a file from a library response.
double ReverbSettings::lengthUsedSeconds() const
{
    if (fileName.isNotEmpty())
        return juce::jmin (lengthSeconds(), fileSeconds);

    // Both sets of the library hold the same responses, so either gives the length in seconds.
    const auto response = findImpulse (44100, type);
    return juce::jmin (lengthSeconds(), response.length / 44100.0);
}

juce::String ReverbSettings::describe() const
{
    const double used = lengthUsedSeconds();
    // The margin is half of the last decimal shown: 2.497 s used of 2.5 s set would print as the
    // same 2.50 s, so it does not count as cut short by the response.
    const auto lengthText = used < lengthSeconds() - 0.005 ? juce::String (used, 2) + " s, the whole response"
                                                            : juce::String (lengthSeconds(), 2) + " s";

    const auto response = fileName.isNotEmpty() ? "file \"" + fileName + "\" (" + juce::String (fileSeconds, 2) + " s)"
                                                 : "type " + juce::String (type) + " \"" + juce::String (impulseResponseNameOf (type)) + "\"";

    const auto hz = lowCutHz (lowcut);
    return response + ", length " + juce::String (length, 2) + " (" + lengthText + "), mix " + juce::String (mix, 2)
         + ", tone " + juce::String (tone, 2) + ", quality " + qualityName (quality) + ", dwell " + juce::String (dwell, 1)
         + ", pre-delay " + juce::String (predelay, 1) + " ms, low cut " + (hz > 0.0 ? juce::String (juce::roundToInt (hz)) + " Hz" : juce::String ("off"));
}

HostedReverb::HostedReverb (std::unique_ptr<juce::AudioPluginInstance> instance, double rate, int inputChannels, int outputChannels, int samplesPerBlock)
    : plugin (std::move (instance)), sampleRate (rate), inputs (inputChannels), outputs (outputChannels), blockSize (samplesPerBlock)
{
}

// Returns null with the reason in error when a step fails; the comma expressions set the message
// and then yield the null. A half-configured object is destroyed on the way out, along with the
// plug-in it owns.
std::unique_ptr<HostedReverb> HostedReverb::load (const juce::File& bundle, double sampleRate, int inputChannels, int outputChannels,
                                                  int blockSize, juce::String& error)
{
    if (! bundle.exists())
        return error = "no plug-in bundle at " + bundle.getFullPathName(), nullptr;

    auto instance = pluginhost::loadPlugin (bundle, sampleRate, blockSize, error);
    if (instance == nullptr)
        return error = "cannot load " + bundle.getFullPathName() + ": " + error, nullptr;

    std::unique_ptr<HostedReverb> reverb (new HostedReverb (std::move (instance), sampleRate, inputChannels, outputChannels, blockSize));

    // Matched by name and not by position, so further parameters of the plug-in or another order
    // do no harm. The pointers belong to the plug-in and live as long as it does.
    for (auto* parameter : reverb->plugin->getParameters())
        for (const auto& declaration : parameterTable)
            if (parameter->getName (64) == declaration.name)
                reverb->parameters[(size_t) indexOf (declaration.parameter)] = parameter;

    // Past this check no entry is null, which the later parameter accesses rely on.
    for (const auto& declaration : parameterTable)
        if (reverb->parameters[(size_t) indexOf (declaration.parameter)] == nullptr)
            return error = bundle.getFullPathName() + " is not EmberHollow: it has no \"" + declaration.name + "\" parameter", nullptr;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputChannels));

    if (! reverb->plugin->setBusesLayout (layout))
        return error = "the plug-in refuses " + juce::String (inputChannels) + " channels in and " + juce::String (outputChannels) + " out", nullptr;

    return reverb;
}

// Hands the state over and then compares what the plug-in holds with what the state says. A false
// result from that comparison does not roll the plug-in back, so its settings may be a mixture and
// should not be rendered.
bool HostedReverb::restoreState (const juce::MemoryBlock& state, juce::String& error)
{
    const auto block = renderstate::pluginBlockOf (state);
    if (! block)
        return error = "not a saved EmberHollow state", false;

    // The plug-in's own block goes to the module as the host's component state.
    const auto hostState = SavedStateBlock::holdsSettings (state.getData(), state.getSize()) ? vst3hoststate::wrap (state) : state;
    plugin->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));

    // The plug-in ignores a state it cannot use and keeps its settings without
    // a word; a render with settings other than the file's would mislead.
    error = findRefusedValue (*block);
    noteFileInUse();
    return error.isEmpty();
}

// Goes through a saved state because the parameters do not tell which file is loaded. A file that
// is held but not in use clears both fields, so the library response is described instead.
void HostedReverb::noteFileInUse()
{
    const auto block = renderstate::pluginBlockOf (saveState());
    const auto held = block ? renderstate::read (*block).contents : std::nullopt;
    const bool inUse = held && held->file && held->fileInUse;
    fileName = inUse ? held->file->name : juce::String();
    fileSeconds = inUse ? held->file->fileSeconds : 0.0;
}

// Must run after the state has been handed over, since it reads the plug-in's present state and
// parameters. Returns the first mismatch as a message, or an empty string when none is found.
juce::String HostedReverb::findRefusedValue (const juce::MemoryBlock& statedBlock)
{
    // The state as the plug-in reads it: what it refuses whole says why.
    const auto stated = renderstate::read (statedBlock);
    if (! stated.contents)
        return "the plug-in refuses the state: " + stated.refusal;

    const auto& statedState = *stated.contents;
    const auto describe = [] (const juce::String& id, double value) { return id + "=\"" + juce::String (value) + "\""; };

    for (const auto& [id, value] : statedState.parameters)
        if (value < 0.0 || value > 1.0)
            return "the plug-in refuses the state: " + describe (id, value) + " is not a value from 0 to 1";

    // What the plug-in holds afterwards tells whether it took the file; its
    // checksum names the samples.
    const auto block = renderstate::pluginBlockOf (saveState());
    const auto heldState = block ? renderstate::read (*block).contents : std::nullopt;
    // Having no file gives an empty string, so two states without one match; the same file in use
    // on one side and idle on the other does not.
    const auto fileOf = [] (const std::optional<SavedStateBlock::Contents>& state)
    {
        return state && state->file ? state->file->flacChecksum() + (state->fileInUse ? " in use" : "") : juce::String();
    };

    if (fileOf (statedState) != fileOf (heldState))
        return statedState.file ? "the plug-in refuses the state: the impulse response it holds, \"" + statedState.file->name + "\", is damaged or cut short"
                                : juce::String ("the plug-in did not take the state: it kept a file the state does not hold");

    for (const auto& declaration : parameterTable)
    {
        const auto statedValue = statedState.valueOf (declaration.id);
        if (! statedValue)
            continue;

        // Stepped values are rounded because they may come back from 0..1 slightly off: 19.98 and
        // 20 both count as 20.
        const auto inUnits = [&declaration] (double normalised)
        {
            const auto value = declaration.fromNormalised (normalised);
            return declaration.stepped ? std::round (value) : value;
        };
        // For a range of 0 to 1 with a step of 0.01 the tolerance is 0.005: a stated 0.504 held as
        // 0.50 passes, a stated 0.51 does not. Without a step, one ten-thousandth of the range
        // remains for rounding.
        const auto statedInUnits = inUnits (*statedValue);
        const auto held = inUnits (static_cast<double> (parameter (declaration.parameter).getValue()));

        // The plug-in keeps a value on its parameter's step.
        if (std::abs (held - statedInUnits) > std::max (1.0e-4 * (declaration.maximum - declaration.minimum), 0.5 * declaration.step))
            return "the plug-in did not take the state: it holds " + juce::String (declaration.id) + " at " + juce::String (held, 2)
                 + " where the state says " + describe (declaration.id, *statedValue);
    }

    return {};
}

juce::MemoryBlock HostedReverb::saveState()
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

// Options left out keep the plug-in's present value, so a state has to be restored before this
// call for the options to override it.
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
    if (options.dwell)
        set (ReverbParameter::dwell, *options.dwell);
    if (options.predelay)
        set (ReverbParameter::predelay, *options.predelay);
    if (options.lowcut)
        set (ReverbParameter::lowcut, *options.lowcut);

    // Replaces earlier crash times; 1.5 s at 48000 Hz becomes sample 72000.
    crashSamples.clear();
    for (const auto seconds : options.crashTimes)
        crashSamples.push_back (static_cast<juce::int64> (std::llround (seconds * sampleRate)));
    std::sort (crashSamples.begin(), crashSamples.end());

    noteFileInUse();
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
    // Rounded, not cast: a value that comes back as 2.9999 must read as 3, not 2.
    s.quality = juce::roundToInt (value (ReverbParameter::quality));
    s.type = juce::roundToInt (value (ReverbParameter::type));
    s.dwell = static_cast<float> (value (ReverbParameter::dwell));
    s.predelay = static_cast<float> (value (ReverbParameter::predelay));
    s.lowcut = static_cast<float> (value (ReverbParameter::lowcut));
    s.fileName = fileName;
    s.fileSeconds = fileSeconds;
    return s;
}

void HostedReverb::prepare()
{
    plugin->releaseResources();
    // Offline: the plug-in may take the time a change of settings needs, so the
    // render hears every setting from its first block.
    plugin->setNonRealtime (true);
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    // Crash positions count from here, so preparing again replays them from the start.
    position = 0;
}

// Works in place: the block brings the input and takes the output. It must be exactly blockSize
// long, so the caller has to pad a shorter last block.
void HostedReverb::process (juce::AudioBuffer<float>& block)
{
    jassert (block.getNumSamples() == blockSize && block.getNumChannels() >= juce::jmax (inputs, outputs));
    midi.clear();
    // The window is half open, so a crash on a boundary sounds once: with blocks of 512 at
    // position 1024, sample 1535 gets offset 511 and sample 1536 waits for offset 0 of the next
    // block.
    for (const auto at : crashSamples)
        if (at >= position && at < position + blockSize)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (127)), static_cast<int> (at - position));

    plugin->processBlock (block, midi);
    position += blockSize;
}

void HostedReverb::release()
{
    plugin->releaseResources();
}
