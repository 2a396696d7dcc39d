#include "RenderState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3HostState.h"
#include "plugin/ParameterTable.h"
#include "state/SavedStateBlock.h"

namespace renderstate
{
namespace
{
juce::StringArray parameterIds()
{
    juce::StringArray ids;
    for (const auto& declaration : parameterTable)
        ids.add (declaration.id);
    return ids;
}
} // namespace

std::optional<juce::MemoryBlock> pluginBlockOf (const juce::MemoryBlock& stateFile)
{
    // A file whose text JUCE's parser could loop on or misread is no state,
    // in either form: the host's block is XML too.
    const auto xml = SavedStateBlock::readXml (stateFile.getData(), stateFile.getSize());
    if (xml == nullptr)
        return std::nullopt;

    if (xml->hasTagName (SavedStateBlock::settingsTag))
        return stateFile;

    if (auto component = vst3hoststate::componentStateOf (stateFile); component && SavedStateBlock::holdsSettings (component->getData(), component->getSize()))
        return component;

    return std::nullopt;
}

SavedStateBlock::Read read (const juce::MemoryBlock& pluginBlock)
{
    return SavedStateBlock::read (pluginBlock.getData(), pluginBlock.getSize(), parameterIds(), SavedStateBlock::Trailing::kept);
}

Composed compose (const juce::MemoryBlock* stateFile, const EmbeddedImpulse* impulse, bool typeGiven)
{
    const auto given = stateFile != nullptr ? std::optional<juce::MemoryBlock> (*stateFile) : std::nullopt;
    const auto block = stateFile != nullptr ? pluginBlockOf (*stateFile) : std::nullopt;

    if (stateFile != nullptr && ! block)
        return { given, "not a saved EmberHollow state" };

    // JUCE's wrapper adds its own data, the bypass, after the plug-in's block.
    auto parts = block ? read (*block) : SavedStateBlock::Read { SavedStateBlock::Contents(), {}, {} }; // no block: every setting at its default

    // A state that does not read (a damaged file) is left for the plug-in to
    // refuse, which the restore reports.
    if (! parts.contents || (impulse == nullptr && (! typeGiven || ! parts.contents->file)))
        return { given, {} };

    auto& contents = *parts.contents;
    if (impulse != nullptr)
        contents.file = *impulse;
    contents.fileInUse = impulse != nullptr;
    auto composed = SavedStateBlock::write (contents);
    composed.append (parts.trailer.getData(), parts.trailer.getSize());
    return { std::move (composed), {} };
}
} // namespace renderstate
