#include "plugin/PluginProcessor.h"

#include <optional>
#include <utility>

#include "editor/PluginEditor.h"
#include "plugin/ToneLaw.h"
#include "state/SavedStateBlock.h"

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

int EmberHollowReverbAudioProcessor::getNumPrograms() { return 1; }
int EmberHollowReverbAudioProcessor::getCurrentProgram() { return 0; }
void EmberHollowReverbAudioProcessor::setCurrentProgram (int) {}
// VST3 program lists need a name for every program; the one program is the
// plug-in's current settings, and no saved state refers to its name.
const juce::String EmberHollowReverbAudioProcessor::getProgramName (int index) { return index == 0 ? "Default" : juce::String(); }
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

void EmberHollowReverbAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedStateBlock::Contents contents;

    for (int k = 0; k < parameterCount; ++k)
        if (! parameterTable[k].momentary)
            contents.parameters.emplace_back (parameterTable[k].id, static_cast<double> (getParameters()[k]->getValue()));

    // The user's file travels with the project: its samples follow the XML.
    contents.file = impulseFile.embedded();
    contents.fileInUse = impulseFile.isFileInUse();
    destData = SavedStateBlock::write (contents);
}

void EmberHollowReverbAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that does not read is ignored as a whole.
    auto read = SavedStateBlock::read (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)), savedParameterIds());

    // Another element (another plug-in's, or a host's guess) changes nothing,
    // but the window lays itself out again as on any restore.
    if (! read.contents)
    {
        if (read.otherElement)
            requestEditorLayout();
        return;
    }

    auto& state = *read.contents;
    std::optional<ImpulseFileSlot::Loaded> file;

    if (state.file)
    {
        file = ImpulseFileSlot::Loaded::from (std::move (*state.file));
        if (! file)
            return;
    }

    for (int k = 0; k < parameterCount; ++k)
    {
        auto* parameter = getParameters()[k];
        const auto& declaration = parameterTable[k];
        // A state before versions kept what of the first five it did not
        // hold; a parameter its version did not have, or a versioned state
        // lacks, takes its neutral value, so the state sounds as it did.
        const bool keeps = state.version == SavedStateBlock::unversioned && declaration.firstStateVersion == SavedStateBlock::unversioned;
        const auto fallback = keeps ? parameter->getValue() : parameter->getDefaultValue();
        const auto value = declaration.momentary ? std::nullopt : state.valueOf (declaration.id);
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, static_cast<float> (value.value_or (static_cast<double> (fallback)))));
    }

    // After the parameters, whose change of "type" picks the built-in response.
    if (impulseFile.restore (std::move (file), state.fileInUse))
        reverb.requestResponse();

    requestEditorLayout();
}
