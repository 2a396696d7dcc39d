#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/FactoryPresets.h"
#include "state/SavedStateBlock.h"

// Factory presets as the 0..1 values hosts set, and the values a processor's
// parameters hold now. Any thread but the audio thread (allocates).

// Every parameter of `parameters` that has an ID, at the preset's value in its
// own units, or at its default when the preset does not name it.
SavedStateBlock::Values factoryPresetValues (const FactoryPreset& preset, const juce::Array<juce::AudioProcessorParameter*>& parameters);

// The 0..1 value of every setting, by ID: the processor's parameters (its own
// list, in the table's order) but a trigger, which is neither saved nor compared.
SavedStateBlock::Values currentParameterValues (const juce::Array<juce::AudioProcessorParameter*>& parameters);

// The index in the bank of the factory preset of that name (case as written), or -1.
int factoryPresetIndexOf (const juce::String& name);
