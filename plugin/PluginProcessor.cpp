#include "plugin/PluginProcessor.h"

#include <optional>
#include <utility>

#include "editor/PluginEditor.h"
#include "plugin/PresetRecall.h"
#include "plugin/ToneLaw.h"
#include "state/SavedStateBlock.h"

using namespace emberhollow;

namespace
{
ToneStage::Selection toneSelectionFor (float tone) noexcept
{
    switch (toneSettingFor (tone).filter)
    {
        case ToneSetting::Filter::lowPass: return ToneStage::Selection::lowPass;
        case ToneSetting::Filter::highPass: return ToneStage::Selection::highPass;
        case ToneSetting::Filter::none: break;
    }

    return ToneStage::Selection::none;
}

// Where every instance's crashes start after prepareToPlay: the same bounce
// twice gives the same crashes, and crashes after one another still differ.
constexpr std::uint32_t crashSeedAtPrepare = 0x5eed;

// The IDs a saved state holds: every parameter's but a trigger's.
juce::StringArray savedParameterIds()
{
    juce::StringArray ids;
    for (const auto& declaration : parameterTable)
        if (! declaration.momentary)
            ids.add (declaration.id);
    return ids;
}
} // namespace

EmberHollowReverbAudioProcessor::EmberHollowReverbAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    addListener (this);
    recalledPreset.recalled (defaultProgramName, currentValues());
    comparison.restore ({}, 0, recalledPreset.setting (currentValues()));
}

EmberHollowReverbAudioProcessor::~EmberHollowReverbAudioProcessor()
{
    // A load finishing now would reach the reverb, which goes first.
    impulseFile.shutDown();
    removeListener (this);
}

const juce::String EmberHollowReverbAudioProcessor::getName() const { return "EmberHollow"; }

void EmberHollowReverbAudioProcessor::releaseResources() {}

bool EmberHollowReverbAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto runs = [] (const juce::AudioChannelSet& set) { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    return runs (layout.getMainInputChannelSet()) && runs (layout.getMainOutputChannelSet());
}

// Hosts keep processing this long after the input stops, and extend bounces and
// freezes by it: the response as the current settings shorten it, plus the
// filters' delay and ring-out. It follows "type", "length" and "quality" at once.
double EmberHollowReverbAudioProcessor::getTailLengthSeconds() const
{
    return reverb.getTailSeconds();
}

EmberHollowReverbAudioProcessor::EngineStatus EmberHollowReverbAudioProcessor::getEngineStatus() const
{
    auto status = reverb.getStatus();
    // The processor around the reverb counts too, with the bypass's dry copy.
    status.memoryBytes += sizeof (*this) - sizeof (reverb)
                        + bypassFade.bytes();
    return status;
}

// Note-ons kick the tank.
bool EmberHollowReverbAudioProcessor::acceptsMidi() const { return true; }
bool EmberHollowReverbAudioProcessor::producesMidi() const { return false; }
bool EmberHollowReverbAudioProcessor::isMidiEffect() const { return false; }

bool EmberHollowReverbAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* EmberHollowReverbAudioProcessor::createEditor()
{
    // The editor reaches the parameters through the holder, typed by their table entries.
    return new EmberHollowReverbAudioProcessorEditor (*this, parameters);
}

// Program 0 is the plug-in's defaults, as a new instance has them: hosts
// that keep the program of a project saved before the bank, or that show the
// current program of a fresh instance, find the settings it has. The factory
// presets follow from program 1 on.
int EmberHollowReverbAudioProcessor::getNumPrograms() { return 1 + factoryPresetCount; }

int EmberHollowReverbAudioProcessor::getCurrentProgram()
{
    const juce::ScopedLock lock (presetLock);
    return 1 + factoryPresetIndexOf (recalledPreset.name());
}

void EmberHollowReverbAudioProcessor::setCurrentProgram (int index)
{
    if (index == 0)
        recallDefaults();
    else
        recallFactoryPreset (index - 1);
}

const juce::String EmberHollowReverbAudioProcessor::getProgramName (int index)
{
    if (index == 0)
        return defaultProgramName;
    return juce::isPositiveAndBelow (index - 1, factoryPresetCount) ? juce::String (factoryPresets[index - 1].name) : juce::String();
}

// The bank is fixed: hosts that rename programs keep their names to themselves.
void EmberHollowReverbAudioProcessor::changeProgramName (int, const juce::String&) {}

void EmberHollowReverbAudioProcessor::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EmberHollowReverbAudioProcessor();
}

Reverb::Block EmberHollowReverbAudioProcessor::blockSettings() const noexcept
{
    Reverb::Block block { toneSelectionFor (parameters.tone.get()), parameters.mix.get(), isNonRealtime() };
    block.controls = parameters.controls();
    block.crashSeed = crashSeedAtPrepare;
    return block;
}

// The host allows prepareToPlay to take its time: the first stage is built
// here, so the first block already has the reverb.
void EmberHollowReverbAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    reactions.adopt();
    applyToneLaw();
    bypassFade.prepare (sampleRate, DryWetMix::rampSeconds, Reverb::maxChannels, ReverbChain::maxChunkSamples);
    kicks.reset (parameters.crash.get() > 0);

    reverb.prepare (sampleRate, maximumExpectedSamplesPerBlock, getTotalNumInputChannels(), getTotalNumOutputChannels(), blockSettings());
}

void EmberHollowReverbAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    hostBypassed.store (false);
    collectKicks (midiMessages, buffer.getNumSamples());

    if (bypassFade.isSwitching (1.0f))
        crossfadeBypass (buffer);
    else
        runReverb (buffer);
}

void EmberHollowReverbAudioProcessor::collectKicks (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    kicks.collect (parameters.crash.get() > 0, midi, numSamples);
    partStart = 0;
}

// The part of the block is run in pieces that each start at a kick, so every
// kick lands on its own sample whatever the part's length.
void EmberHollowReverbAudioProcessor::runReverb (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    // A host buffer holds at least as many channels as the layout declares;
    // never trust that blindly.
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), Reverb::maxChannels);
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels(), Reverb::maxChannels);
    const int numSamples = buffer.getNumSamples();
    auto block = blockSettings();

    int done = 0;
    int k = 0;
    while (k < kicks.size() && kicks[k].offset < partStart)
        ++k;

    do
    {
        const bool kickHere = k < kicks.size() && kicks[k].offset == partStart + done;
        block.crash = kickHere ? Reverb::Crash { 0, kicks[k].strength } : Reverb::Crash {};
        k += kickHere ? 1 : 0;

        const int end = k < kicks.size() ? juce::jmin (numSamples, kicks[k].offset - partStart) : numSamples;
        float* channels[Reverb::maxChannels] {};
        for (int c = 0; c < juce::jmax (ins, outs); ++c)
            channels[c] = buffer.getWritePointer (c, done);

        reverb.process (channels, ins, outs, end - done, block);
        done = end;
    } while (done < numSamples);

    partStart += numSamples;
}

// The host's bypass: JUCE's wrapper calls processBlockBypassed while the host
// bypasses the plug-in; the switch either way goes through bypassFade.

void EmberHollowReverbAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    hostBypassed.store (true);
    collectKicks (midiMessages, buffer.getNumSamples());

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

// The reactions decide (SettingReactions); the reverb, the user's file and the
// editor are told here. The reverb's worker reads the parameters when it
// builds, so it always builds the latest settings.
void EmberHollowReverbAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= parameterCount)
        return;

    const auto reaction = reactions.react (static_cast<ReverbParameter> (parameterIndex));

    if (reaction.pickBuiltIn)
        impulseFile.useBuiltIn();
    if (reaction.rebuild)
        reverb.requestResponse();
    if (reaction.retune)
        applyToneLaw();
    if (reaction.layout)
        requestEditorLayout();
}

// The cutoff of the remembered tone. Run again while another thread moves the
// remembered tone meanwhile, so the last cutoff stored is the latest one's.
void EmberHollowReverbAudioProcessor::applyToneLaw() noexcept
{
    for (;;)
    {
        const float tone = reactions.remembered().tone;
        const auto setting = toneSettingFor (tone);

        if (setting.filter == ToneSetting::Filter::lowPass)
            reverb.setToneCutoff (ToneStage::Selection::lowPass, setting.cutoffHz);
        else if (setting.filter == ToneSetting::Filter::highPass)
            reverb.setToneCutoff (ToneStage::Selection::highPass, setting.cutoffHz);

        if (reactions.remembered().tone == tone)
            return;
    }
}

void EmberHollowReverbAudioProcessor::responseChanged()
{
    reverb.requestResponse();
    requestEditorLayout();
}

void EmberHollowReverbAudioProcessor::removeImpulseFile()
{
    if (impulseFile.remove())
        reverb.requestResponse();
    requestEditorLayout();
}

void EmberHollowReverbAudioProcessor::useImpulseFile()
{
    if (impulseFile.useFile())
        responseChanged();
}

void EmberHollowReverbAudioProcessor::useBuiltInResponse()
{
    if (impulseFile.useBuiltIn())
        responseChanged();
}

void EmberHollowReverbAudioProcessor::requestEditorLayout()
{
    ++layoutRequestCount;

    // This can run on the audio thread, where the editor may be closing on the
    // message thread at the same moment: rather than reach into the editor, leave
    // a flag that the open editor's timer collects (takeEditorLayoutRequest).
    editorLayoutRequested.store (true);
}

SavedStateBlock::Values EmberHollowReverbAudioProcessor::currentValues() const
{
    return currentParameterValues (getParameters());
}

SavedStateBlock::Contents EmberHollowReverbAudioProcessor::stateContents()
{
    SavedStateBlock::Contents contents;
    contents.parameters = currentValues();

    // The user's file travels with the project: its samples follow the XML.
    contents.file = impulseFile.embedded();
    contents.fileInUse = impulseFile.isFileInUse();
    return contents;
}

void EmberHollowReverbAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (presetLock);
    auto contents = stateContents();
    const auto current = recalledPreset.setting (contents.parameters);
    contents.presetName = current.presetName;
    contents.presetEdited = current.presetEdited;
    contents.comparison = comparison.sides (current);
    contents.comparisonShown = comparison.shownSide();
    destData = SavedStateBlock::write (contents);
}

void EmberHollowReverbAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)), true);
}

juce::String EmberHollowReverbAudioProcessor::restoreState (const void* data, size_t size, bool withComparison)
{
    const juce::ScopedLock lock (presetLock);

    // A block that does not read is ignored as a whole.
    auto read = SavedStateBlock::read (data, size, savedParameterIds());

    // Another element (another plug-in's, or a host's guess) changes nothing,
    // but the window lays itself out again as on any restore.
    if (! read.contents)
    {
        if (read.otherElement)
            requestEditorLayout();
        return read.refusal;
    }

    auto& state = *read.contents;
    std::optional<ImpulseFileSlot::Loaded> file;

    if (state.file)
    {
        juce::String whyNot;
        file = ImpulseFileSlot::Loaded::from (std::move (*state.file), &whyNot);
        if (! file)
            return "the impulse response it holds cannot be used: " + whyNot;
    }

    // A state before versions kept what it did not hold; a versioned one was
    // written before the parameters it lacks, which then take their neutral
    // value, so it sounds as it did.
    applyValues (state.parameters, state.version == SavedStateBlock::unversioned ? Missing::keep : Missing::takeDefault);

    // After the parameters, whose change of "type" picks the built-in response.
    // A preset without a file of its own leaves the user's file loaded, unused.
    if (file || withComparison)
    {
        if (impulseFile.restore (std::move (file), state.fileInUse))
            reverb.requestResponse();
    }
    else if (impulseFile.useBuiltIn())
    {
        reverb.requestResponse();
    }

    const auto values = currentValues();
    recalledPreset.restore (state.presetName, state.presetEdited, values);
    if (withComparison)
        comparison.restore (state.comparison, state.comparisonShown, recalledPreset.setting (values));

    requestEditorLayout();
    return {};
}

void EmberHollowReverbAudioProcessor::applyValues (const SavedStateBlock::Values& values, Missing missing)
{
    for (int k = 0; k < parameterCount; ++k)
    {
        auto* parameter = getParameters()[k];
        const auto& declaration = parameterTable[k];
        // A state before versions kept what of the first five it did not
        // hold; a parameter its version did not have, or a versioned state
        // lacks, takes its neutral value, so the state sounds as it did. A
        // trigger is never restored: held down, it would kick the tank on load.
        const bool keeps = missing == Missing::keep && declaration.firstStateVersion == SavedStateBlock::unversioned;
        auto value = static_cast<double> (keeps ? parameter->getValue() : parameter->getDefaultValue());
        if (! declaration.momentary)
            for (const auto& [id, saved] : values)
                if (id == declaration.id)
                    value = saved;
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, static_cast<float> (value)));
    }
}

void EmberHollowReverbAudioProcessor::applySetting (const SavedStateBlock::Setting& setting)
{
    applyValues (setting.parameters, Missing::takeDefault);
    recalledPreset.restore (setting.presetName, setting.presetEdited, currentValues());
    requestEditorLayout();
}

void EmberHollowReverbAudioProcessor::recallFactoryPreset (int index)
{
    if (juce::isPositiveAndBelow (index, factoryPresetCount))
        recallBuiltIn (factoryPresetValues (factoryPresets[index], getParameters()), factoryPresets[index].name);
}

void EmberHollowReverbAudioProcessor::recallDefaults()
{
    recallBuiltIn ({}, defaultProgramName);
}

void EmberHollowReverbAudioProcessor::recallBuiltIn (const SavedStateBlock::Values& values, const juce::String& name)
{
    const juce::ScopedLock lock (presetLock);
    applyValues (values, Missing::takeDefault);
    // A built-in preset is a built-in response: the user's file stays loaded, unused.
    useBuiltInResponse();
    recalledPreset.recalled (name, currentValues());
    requestEditorLayout();
}

juce::String EmberHollowReverbAudioProcessor::recallPreset (const juce::MemoryBlock& preset, const juce::String& name)
{
    const juce::ScopedLock lock (presetLock);
    const auto refusal = restoreState (preset.getData(), preset.getSize(), false);
    if (refusal.isEmpty())
        recalledPreset.recalled (name, currentValues());
    return refusal;
}

juce::MemoryBlock EmberHollowReverbAudioProcessor::presetState (const juce::String& name)
{
    const juce::ScopedLock lock (presetLock);
    auto contents = stateContents();
    contents.presetName = name;
    return SavedStateBlock::write (contents);
}

void EmberHollowReverbAudioProcessor::notePresetSaved (const juce::String& name)
{
    const juce::ScopedLock lock (presetLock);
    recalledPreset.recalled (name, currentValues());
}

EmberHollowReverbAudioProcessor::PresetView EmberHollowReverbAudioProcessor::getPresetView() const
{
    const juce::ScopedLock lock (presetLock);
    return { recalledPreset.name(), recalledPreset.isEdited (currentValues()), comparison.shownSide() };
}

void EmberHollowReverbAudioProcessor::showComparisonSide (int side)
{
    const juce::ScopedLock lock (presetLock);
    if (auto setting = comparison.show (side, recalledPreset.setting (currentValues())))
        applySetting (*setting);
}

void EmberHollowReverbAudioProcessor::copyComparisonAToB()
{
    const juce::ScopedLock lock (presetLock);
    if (auto setting = comparison.copyAToB (recalledPreset.setting (currentValues())))
        applySetting (*setting);
}
