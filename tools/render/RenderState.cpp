#include "RenderState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3HostState.h"
#include "plugin/ParameterTable.h"
#include "plugin/SavedStateBlock.h"

namespace renderstate
{
namespace
{
// A state that holds a file, taken apart: its settings (with the file's
// element), the file's FLAC and whatever followed it (JUCE's wrapper adds its
// own data, the bypass, after the plug-in's block).
struct Parts
{
    std::unique_ptr<juce::XmlElement> settings;
    std::optional<EmbeddedImpulse> file; // nothing when the state holds none, or a damaged one
    juce::MemoryBlock trailer;
};

Parts partsOf (const juce::MemoryBlock& block)
{
    Parts parts;
    parts.settings = settingsIn (block);
    if (parts.settings == nullptr)
        return parts;

    const auto offset = SavedStateBlock::tailOffset (block.getData());
    const auto tailSize = offset < block.getSize() ? block.getSize() - offset : 0;
    const auto* tail = juce::addBytesToPointer (block.getData(), offset);
    size_t flacSize = 0;

    if (const auto* element = parts.settings->getChildByName (EmbeddedImpulse::tag))
    {
        flacSize = static_cast<size_t> (juce::jmax (0, element->getIntAttribute ("bytes")));
        if (flacSize > tailSize)
            return parts;
        parts.file = EmbeddedImpulse::fromXml (*element, tail, flacSize);
    }

    parts.trailer = juce::MemoryBlock (juce::addBytesToPointer (tail, flacSize), tailSize - flacSize);
    return parts;
}
} // namespace

std::optional<juce::MemoryBlock> pluginBlockOf (const juce::MemoryBlock& stateFile)
{
    // A file whose text JUCE's parser could loop on or misread is no state,
    // in either form: the host's block is XML too.
    const auto xml = SavedStateBlock::readXml (stateFile.getData(), static_cast<int> (stateFile.getSize()));
    if (xml == nullptr)
        return std::nullopt;

    if (xml->hasTagName (savedStateTag))
        return stateFile;

    if (auto component = vst3hoststate::componentStateOf (stateFile); component && settingsIn (*component) != nullptr)
        return component;

    return std::nullopt;
}

std::unique_ptr<juce::XmlElement> settingsIn (const juce::MemoryBlock& pluginBlock)
{
    auto xml = SavedStateBlock::readXml (pluginBlock.getData(), static_cast<int> (pluginBlock.getSize()));
    return xml != nullptr && xml->hasTagName (savedStateTag) ? std::move (xml) : nullptr;
}

Composed compose (const juce::MemoryBlock* stateFile, const EmbeddedImpulse* impulse, bool typeGiven)
{
    const auto given = stateFile != nullptr ? std::optional<juce::MemoryBlock> (*stateFile) : std::nullopt;
    const auto block = stateFile != nullptr ? pluginBlockOf (*stateFile) : std::nullopt;

    if (stateFile != nullptr && ! block)
        return { given, "not a saved EmberHollow state" };

    Parts parts;
    if (block)
        parts = partsOf (*block);
    else
        parts.settings = std::make_unique<juce::XmlElement> (savedStateTag); // every setting at the plug-in's default

    const bool holdsFile = parts.settings->getChildByName (EmbeddedImpulse::tag) != nullptr;

    // A damaged file is left for the plug-in to refuse, which the restore reports.
    if (impulse == nullptr && (! typeGiven || ! parts.file))
        return { given, {} };

    if (holdsFile && ! parts.file)
        return { given, {} };

    parts.settings->deleteAllChildElementsWithTagName (EmbeddedImpulse::tag);
    const auto* file = impulse != nullptr ? impulse : &*parts.file;
    auto composed = SavedStateBlock::write (std::move (*parts.settings), file, impulse != nullptr);
    composed.append (parts.trailer.getData(), parts.trailer.getSize());
    return { std::move (composed), {} };
}
} // namespace renderstate
