#include "editor/QualityTooltip.h"

juce::String qualityTooltipText()
{
    // Low and Mid run the convolution at a quarter and half the rate: the
    // wet band ends below the new Nyquist frequency, and the rate converters'
    // filters delay the wet sound. The CPU figures are the processor
    // benchmark's at 44.1 and 48 kHz (bench/README.md).
    return "Quality of the reverb's wet sound (the dry sound is never touched):\n"
           "Low: wet up to about 5 kHz, 1.2 ms later than the dry; the least CPU.\n"
           "Mid: wet up to about 10 kHz, 0.6 ms later than the dry.\n"
           "High: the full band to 20 kHz, no delay; the most CPU.\n"
           "Every step costs well under 0.1 % of a core per channel.";
}
