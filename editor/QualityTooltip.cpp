/*
 * Builds the tooltip from a heading and one line for each quality value, 1 to 3.
 */
#include "editor/QualityTooltip.h"

#include "plugin/ParameterText.h"

juce::String qualityTooltipText()
{
    juce::String text ("What each step does to the wet sound (the dry sound is never touched):");
    for (int quality = 1; quality <= 3; ++quality)
        text << "\n" << qualityDescription (quality);
    return text;
}
