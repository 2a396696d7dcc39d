#include "plugin/PluginProcessor.h"

#include <optional>
#include <utility>

#include "state/SavedStateBlock.h"

namespace
{
juce::StringArray parameterIdsOf (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray ids;
    for (auto* parameter : parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);
    return ids;
}
} // namespace

void EmberHollowReverbAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedStateBlock::Contents contents;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            contents.parameters.emplace_back (withId->paramID, static_cast<double> (withId->getValue()));

    // The user's file travels with the project: its samples follow the XML.
    contents.file = impulseFile.embedded();
    contents.fileInUse = impulseFile.isFileInUse();
    destData = SavedStateBlock::write (contents);
}

void EmberHollowReverbAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that does not read is ignored as a whole.
    auto read = SavedStateBlock::read (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)), parameterIdsOf (getParameters()));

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

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            // A state before versions kept what it did not hold; a versioned
            // one was written before the parameters it lacks, which then take
            // their neutral value, so it sounds as it did.
            const auto fallback = state.version == SavedStateBlock::unversioned ? withId->getValue() : withId->getDefaultValue();
            const auto value = state.valueOf (withId->paramID).value_or (static_cast<double> (fallback));
            withId->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, static_cast<float> (value)));
        }
    }

    // After the parameters, whose change of "type" picks the built-in response.
    if (impulseFile.restore (std::move (file), state.fileInUse))
        reverb.requestResponse();

    requestEditorLayout();
}
