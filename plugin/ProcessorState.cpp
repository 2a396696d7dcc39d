#include "plugin/PluginProcessor.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "plugin/ParameterTable.h"
#include "plugin/SavedStateBlock.h"

namespace
{
const juce::Identifier settingsTag { savedStateTag };

// The user's file a state holds, decoded: nothing when it holds none. A file
// element that does not read whole makes the state unreadable (false).
bool readEmbeddedFile (const juce::XmlElement& settings, const void* data, int sizeInBytes,
                       std::optional<ImpulseFileSlot::Loaded>& file, bool& inUse)
{
    const auto* element = settings.getChildByName (EmbeddedImpulse::tag);

    if (element == nullptr)
        return true;

    const auto offset = SavedStateBlock::tailOffset (data);
    const auto size = static_cast<size_t> (sizeInBytes);

    if (offset > size)
        return false;

    auto embedded = EmbeddedImpulse::fromXml (*element, juce::addBytesToPointer (data, offset), size - offset);
    if (! embedded.has_value())
        return false;

    file = ImpulseFileSlot::Loaded::from (std::move (*embedded));
    inUse = SavedStateBlock::isFileInUse (*element);
    return file.has_value();
}

} // namespace

void EmberHollowReverbAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement settings (settingsTag);

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            settings.setAttribute (juce::Identifier (withId->paramID), static_cast<double> (withId->getValue()));

    // The user's file travels with the project: its samples follow the XML.
    const auto file = impulseFile.embedded();
    destData = SavedStateBlock::write (std::move (settings), file.has_value() ? &*file : nullptr, impulseFile.isFileInUse());
}

void EmberHollowReverbAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that does not unwrap to XML is ignored as a whole.
    const auto settings = SavedStateBlock::readXml (data, sizeInBytes);

    if (settings == nullptr)
        return;

    if (settings->hasTagName (settingsTag.toString()))
    {
        std::optional<ImpulseFileSlot::Loaded> file;
        bool fileInUse = false;

        if (! readEmbeddedFile (*settings, data, sizeInBytes, file, fileInUse))
            return;

        std::vector<std::pair<juce::AudioProcessorParameterWithID*, float>> restored;

        for (auto* parameter : getParameters())
        {
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            {
                const auto value = SavedStateBlock::readNumber (*settings, withId->paramID, static_cast<double> (withId->getValue()));

                // A value that is not a number would poison the parameter: such a
                // block is rejected whole, like any other unreadable state.
                if (! value.has_value())
                    return;

                restored.emplace_back (withId, juce::jlimit (0.0f, 1.0f, static_cast<float> (*value)));
            }
        }

        for (auto& [parameter, value] : restored)
            parameter->setValueNotifyingHost (value);

        // After the parameters, whose change of "type" picks the built-in response.
        if (impulseFile.restore (std::move (file), fileInUse))
            reverb.requestResponse();
    }

    requestEditorLayout();
}
