#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// --preset NAME|FILE and --list-presets of emberhollow-render. A NAME is a
// factory preset's (any letter case) or one of the user's presets in the
// plug-in's user folder (UserPresetFolder); anything else is taken as a
// preset file's path. Either way the result is a state of the plug-in's own,
// which the render restores as it restores --state: a preset file is one, and
// a factory preset becomes one holding the values it names (the plug-in gives
// every other parameter its default, as recalling the preset does).
namespace presetargument
{
struct Chosen
{
    std::optional<juce::MemoryBlock> state;
    juce::String name;  // the preset's name, for the report
    juce::String error; // why there is none
};

Chosen choose (const juce::String& text, const juce::File& workingDirectory);

// The factory bank by group with each preset's program number, then the
// user's presets and where they are kept.
juce::String list();
} // namespace presetargument
