#pragma once

#include <juce_core/juce_core.h>

// What every tool prints for --version: its name and the project's version.
inline juce::String versionText (const char* tool)
{
    return juce::String (tool) + " " + EMBERHOLLOW_VERSION + " (EmberHollow)\n";
}
