#pragma once

#include <juce_core/juce_core.h>

// What the "quality" box's tooltip says each step does to the wet sound's
// bandwidth, its delay and the CPU it costs. One home for the text, so the
// panel can take it from wherever the parameter's own description comes to live.
juce::String qualityTooltipText();
