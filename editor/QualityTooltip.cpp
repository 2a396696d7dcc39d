#include "editor/QualityTooltip.h"

juce::String qualityTooltipText()
{
    // Low and Mid run the convolution at a quarter and half the rate: the
    // wet band ends below the lower rate's Nyquist frequency, and the rate
    // converters' filters delay the wet sound. The CPU figures are the
    // processor benchmark's at 44.1 and 48 kHz (bench/README.md), where the
    // steps differ little.
    return "How the reverb's wet sound is computed (the dry sound is never touched):\n"
           "Low: wet up to about 5 kHz, 1.2 ms behind the dry.\n"
           "Mid: wet up to about 10 kHz, 0.6 ms behind the dry.\n"
           "High: the full band to 20 kHz, no delay at 44.1 and 48 kHz.\n"
           "CPU: each step takes about 0.05 to 0.1 % of one core per channel.";
}
