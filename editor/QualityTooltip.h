#pragma once

#include <juce_core/juce_core.h>

// What the "quality" box's tooltip says each step does to the wet sound's
// bandwidth, its delay and the CPU it costs: the parameter's own descriptions.
juce::String qualityTooltipText();
