/*
 * Feeds normalised knob values to knobReadoutText and compares the exact text, so a change in
 * rounding, spacing or unit fails.
 */
#include "editor/KnobReadout.h"

#include <gtest/gtest.h>

TEST (KnobReadout, ShowsEachValueInItsUnitsStyle)
{
    // Length scales linearly to 4 s with two significant digits: 0.13 x 4 gives "0.52 s". Tone
    // reads LP below 0.5, HP above.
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
