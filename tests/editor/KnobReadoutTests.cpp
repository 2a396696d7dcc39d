/*
 * Pins the exact text shown for reverb settings and the wording for how much of an impulse
 * response they use. The first test compares against fixed strings. The second picks its response
 * at run time and builds most expected strings from that response's duration, so they follow the
 * built-in data.
 */
#include "editor/KnobReadout.h"
#include "editor/ResponseUse.h"

#include <gtest/gtest.h>

TEST (KnobReadout, ShowsEachValueInItsUnitsStyle)
{
    // Length is linear here, 0.6 giving 2.4 s and 1.0 giving 4.0 s, with a second decimal below
    // one second. Tone is flat at 0.5, low-pass below and high-pass above.
    const struct
    {
        ReverbParameter parameter;
        float value;
        const char* text;
    } cases[] = {
        { ReverbParameter::length, 0.6f, "2.4 s" }, { ReverbParameter::length, 1.0f, "4.0 s" }, { ReverbParameter::length, 0.13f, "0.52 s" },
        { ReverbParameter::mix, 0.35f, "35 %" },    { ReverbParameter::mix, 0.0f, "0 %" },      { ReverbParameter::tone, 0.3f, "LP 4.2 kHz" },
        { ReverbParameter::tone, 0.8f, "HP 486 Hz" }, { ReverbParameter::tone, 0.5f, "flat" },  { ReverbParameter::tone, 1.0f, "HP 5.0 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (knobReadoutText (c.parameter, c.value), c.text) << declarationOf (c.parameter).id << " " << c.value;
}

// The length readout names what the reverb keeps: a built-in response shorter
// than the setting reads as its own seconds, "(all)"; one longer reads as the setting.
TEST (KnobReadout, LengthReadoutSaysWhatOfTheResponseIsUsed)
{
    // The shortest built-in response at 44.1 kHz.
    ConvolutionStage::Settings settings;
    settings.setRate = 44100;
    // 0 means none chosen yet; types count from 1, and a tie keeps the earlier type.
    int shortest = 0;
    for (int type = 1; type <= impulseResponseCount; ++type)
        if (shortest == 0 || builtInResponse (44100, type).fullLength < builtInResponse (44100, shortest).fullLength)
            shortest = type;
    settings.type = shortest;
    const double wholeSeconds = builtInResponse (44100, shortest).fullLength / 44100.0;
    // The "(all)" case needs a response shorter than the full setting.
    ASSERT_LT (wholeSeconds, lengthSeconds (1.0) - 0.1) << "every built-in response fills the longest length";

    const struct
    {
        float length;
        juce::String readout, says;
    } cases[] = {
        { 1.0f, secondsReadoutText (wholeSeconds) + " (all)", "uses all " + secondsReadoutText (wholeSeconds) },
        { 0.01f, "0.04 s", "uses the first 0.04 s of " + secondsReadoutText (wholeSeconds) },
    };

    for (const auto& c : cases)
    {
        settings.length = c.length;
        const auto use = ResponseUse::of (settings);
        EXPECT_EQ (use.lengthReadout (c.length), c.readout) << c.length;
        EXPECT_EQ (use.describe(), c.says) << c.length;
    }
}
