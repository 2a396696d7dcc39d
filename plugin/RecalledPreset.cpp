/*
 * Tells whether the settings still match the recalled preset by comparing the two value lists
 * exactly.
 */
#include "plugin/RecalledPreset.h"

void RecalledPreset::recalled (const juce::String& name, const SavedStateBlock::Values& values)
{
    presetName = name;
    recalledValues = values;
}

void RecalledPreset::restore (const juce::String& name, bool edited, const SavedStateBlock::Values& values)
{
    presetName = name;
    // Without kept values isEdited() has nothing to match, so it answers true whatever the current
    // values are, provided there is a name.
    recalledValues = edited ? std::nullopt : std::optional<SavedStateBlock::Values> (values);
}

bool RecalledPreset::isEdited (const SavedStateBlock::Values& current) const
{
    return presetName.isNotEmpty() && (! recalledValues || *recalledValues != current);
}

SavedStateBlock::Setting RecalledPreset::setting (const SavedStateBlock::Values& current) const
{
    return { current, presetName, isEdited (current) };
}
