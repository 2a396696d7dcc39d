#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// JUCE's VST3 host saves a plug-in's state as an XML block, <VST3PluginState>,
// whose <IComponent> child holds the module's own component state in base 64.
// These put a component state into such a block and take it out again.
namespace vst3hoststate
{
juce::MemoryBlock wrap (const juce::MemoryBlock& componentState);

// Nothing when the block is not a host state with a readable component section.
std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& hostState);
} // namespace vst3hoststate
