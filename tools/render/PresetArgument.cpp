/*
 * Resolves the text of --preset to a state block and prints the presets it can name. Factory
 * presets are searched first, then the user's own, and last the text is tried as a path. Each
 * failure comes back as an empty state with the reason in error.
 */
#include "PresetArgument.h"

#include "plugin/FactoryPresets.h"
#include "plugin/ParameterTable.h"
#include "state/UserPresetFolder.h"
#include "state/SavedStateBlock.h"

namespace presetargument
{
namespace
{
// Parameters the preset does not name are left out of the block. The others go from their own
// units to the normalised 0..1, clamped so that a conversion landing just outside still fits.
juce::MemoryBlock stateOf (const FactoryPreset& preset)
{
    SavedStateBlock::Contents contents;
    contents.presetName = preset.name;
    for (const auto& declaration : parameterTable)
        if (const auto* setting = settingOf (preset, declaration.id))
            contents.parameters.emplace_back (declaration.id,
                                              juce::jlimit (0.0, 1.0, declaration.toNormalised (valueInUnits (*setting))));
    return SavedStateBlock::write (contents);
}
} // namespace

// A factory name hides a user preset or file of the same name; such a file can still be reached by
// a path, such as ./Name.
Chosen choose (const juce::String& text, const juce::File& workingDirectory)
{
    for (const auto& preset : factoryPresets)
        if (text.equalsIgnoreCase (preset.name))
            return { stateOf (preset), preset.name, {} };

    const UserPresetFolder folder;
    const auto own = folder.names();
    // The match ignores letter case, so the name is fetched back from the list in its stored
    // spelling, which a case-sensitive file system needs.
    const auto file = own.contains (text, true) ? folder.fileOf (own[own.indexOf (text, true)]) : workingDirectory.getChildFile (text);

    if (! file.existsAsFile())
        return { std::nullopt, {}, "--preset " + text + ": no factory preset, user preset or file of that name (see --list-presets)" };

    auto read = UserPresetFolder::readFile (file);
    if (! read.bytes)
        return { std::nullopt, {}, "--preset " + text + ": " + read.reason };
    return { std::move (read.bytes), file.getFileNameWithoutExtension(), {} };
}

juce::String list()
{
    juce::String text;
    for (const auto* group : factoryPresetGroups)
    {
        text << group << ":\n";
        // Scans the whole bank for each group, so k + 1 stays the preset's place in the bank and
        // does not restart with each group.
        for (int k = 0; k < factoryPresetCount; ++k)
            if (juce::String (factoryPresets[k].group) == group)
                text << "  " << juce::String (k + 1).paddedLeft (' ', 2) << "  " << factoryPresets[k].name << "\n";
    }

    const UserPresetFolder folder;
    text << "User presets (" << folder.location().getFullPathName() << "):\n";
    const auto own = folder.names();
    for (const auto& name : own)
        text << "      " << name << "\n";
    if (own.isEmpty())
        text << "      none\n";
    return text;
}
} // namespace presetargument
