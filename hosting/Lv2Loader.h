#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the EmberHollow LV2 plug-in from the build's LV2 artefact folder
// through JUCE's LV2 hosting, as a Linux host loads it from its LV2 path.
// Call on the message thread.
namespace lv2host
{
// Makes this process and the programs it starts look for LV2 bundles in the
// build's artefact folder only. Call before the first load.
void useBuiltBundlesOnly();

std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize, juce::String& errorMessage);
} // namespace lv2host
