#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

#include "state/SavedStateBlock.h"

// The saved state the render restores into the plug-in. A state file is the
// plug-in's own block (settings as binary XML, then the user's file's FLAC) or
// a VST3 host's state around it; --impulse puts a file into that block as the
// plug-in's own state writer does, so the plug-in gets the file the way a host
// opening a project gives it.
namespace renderstate
{
// The plug-in's own block in a state file: the file itself, or the component
// state of a VST3 host's state. Nothing for anything else.
std::optional<juce::MemoryBlock> pluginBlockOf (const juce::MemoryBlock& stateFile);

// The plug-in's own block read as the plug-in reads it, with what follows it.
SavedStateBlock::Read read (const juce::MemoryBlock& pluginBlock);

struct Composed
{
    std::optional<juce::MemoryBlock> state; // nothing: the plug-in starts from its defaults
    juce::String error;
};

// The state to restore: the state file as it stands, or, given an impulse
// file, that state (or the defaults) holding the file, in use. When typeGiven
// (--type on the command line) a file the state holds is set aside, as picking
// a built-in response does, so the render hears the type asked for even when
// the state's type is the same number.
Composed compose (const juce::MemoryBlock* stateFile, const EmbeddedImpulse* impulse, bool typeGiven);
} // namespace renderstate
