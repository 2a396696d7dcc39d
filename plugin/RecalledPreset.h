#pragma once

#include <optional>

#include "state/SavedStateBlock.h"

// The preset the parameters were last set from, and whether a control moved
// since: the values right after the recall are kept, and any difference from
// them is a move (moving a control back clears the mark). A restored state
// that was marked stays marked until the next recall, as its recalled values
// are not saved. Not thread-safe: the processor serialises the calls.
class RecalledPreset
{
public:
    const juce::String& name() const noexcept { return presetName; }

    void recalled (const juce::String& name, const SavedStateBlock::Values& values);

    // The name and mark a state or an A/B side held, with the values it set.
    void restore (const juce::String& name, bool edited, const SavedStateBlock::Values& values);

    bool isEdited (const SavedStateBlock::Values& current) const;

    // The current setting with this preset's name and mark, for a state or an A/B side.
    SavedStateBlock::Setting setting (const SavedStateBlock::Values& current) const;

private:
    juce::String presetName;
    std::optional<SavedStateBlock::Values> recalledValues;
};
