#include "plugin/PluginProcessor.h"

#include "editor/PluginEditor.h"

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

bool EmberHollowReverbAudioProcessor::acceptsMidi() const { return false; }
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
