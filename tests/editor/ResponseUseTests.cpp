#include "editor/ResponseUse.h"
#include "plugin/ParameterText.h"

#include <gtest/gtest.h>

using namespace emberhollow;

// The length readout names what the reverb keeps: a built-in response shorter
// than the setting reads as its own seconds, "(all)"; one longer reads as the setting.
TEST (ResponseUse, LengthReadoutSaysWhatOfTheResponseIsUsed)
{
    // The shortest built-in response at 44.1 kHz.
    ConvolutionStage::Settings settings;
    settings.setRate = 44100;
    int shortest = 0;
    for (int type = 1; type <= impulseResponseCount; ++type)
        if (shortest == 0 || builtInResponse (44100, type).fullLength < builtInResponse (44100, shortest).fullLength)
            shortest = type;
    settings.type = shortest;
    const double wholeSeconds = builtInResponse (44100, shortest).fullLength / 44100.0;
    ASSERT_LT (wholeSeconds, lengthSeconds (1.0) - 0.1) << "every built-in response fills the longest length";

    const struct
    {
        float length;
        juce::String readout, says;
    } cases[] = {
        { 1.0f, secondsText (wholeSeconds) + " (all)", "uses all " + secondsText (wholeSeconds) },
        { 0.01f, "0.04 s", "uses the first 0.04 s of " + secondsText (wholeSeconds) },
    };

    for (const auto& c : cases)
    {
        settings.length = c.length;
        const auto use = ResponseUse::of (settings);
        EXPECT_EQ (use.lengthReadout (c.length), c.readout) << c.length;
        EXPECT_EQ (use.describe(), c.says) << c.length;
    }
}
