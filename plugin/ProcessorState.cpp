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

// Unwraps JUCE's binary XML block. JUCE's parser accepts an element whose text
// stops part-way through its attributes, which would restore half of a
// truncated state; such text does not end in '>' and is refused here, as is
// text that is not valid UTF-8 or holds markup a saved state never has.
std::unique_ptr<juce::XmlElement> unwrapStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    if (textLength <= 0)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data) + 8;
    const auto numBytes = juce::jmin (sizeInBytes - 8, textLength);

    // JUCE's parser steps over malformed UTF-8 sequences by their lead byte and
    // can run past the end of the text; JUCE writes only valid UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (bytes, numBytes))
        return nullptr;

    const auto text = juce::String::fromUTF8 (bytes, numBytes);

    if (! text.trimEnd().endsWithChar ('>'))
        return nullptr;

    // A saved state is the XML declaration and one element. JUCE's parser never
    // returns from some markup besides that (a processing instruction followed
    // by text inside an element), so processing instructions, comments, CDATA
    // and document types after the declaration are refused unread.
    const auto trimmed = text.trimStart();
    const auto body = trimmed.startsWith ("<?xml") ? trimmed.fromFirstOccurrenceOf ("?>", false, false) : trimmed;

    if (body.contains ("<?") || body.contains ("<!"))
        return nullptr;

    return juce::parseXML (text);
}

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

// JUCE's number reader collects an exponent in an int and overflows on more
// than nine digits; no saved value has an exponent of more than three.
bool hasReadableExponent (const juce::String& number)
{
    const auto exponent = number.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-");
    return exponent.initialSectionContainingOnly ("0123456789").length() <= 3;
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
    const auto settings = unwrapStateXml (data, sizeInBytes);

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
                if (! hasReadableExponent (settings->getStringAttribute (withId->paramID)))
                    return;

                const auto value = settings->getDoubleAttribute (withId->paramID, static_cast<double> (withId->getValue()));

                // A value that is not a number would poison the parameter: such a
                // block is rejected whole, like any other unreadable state.
                if (! std::isfinite (value))
                    return;

                restored.emplace_back (withId, juce::jlimit (0.0f, 1.0f, static_cast<float> (value)));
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
