#include "editor/KnobReadout.h"

#include <gtest/gtest.h>

TEST (KnobReadout, ShowsEachValueInItsUnitsStyle)
{
    const struct
    {
        const char* parameterId;
        float value;
        const char* text;
    } cases[] = {
        { "length", 0.6f, "2.4 s" }, { "length", 1.0f, "4.0 s" },     { "length", 0.13f, "0.52 s" },
        { "mix", 0.35f, "35 %" },    { "mix", 0.0f, "0 %" },          { "tone", 0.3f, "LP 4.2 kHz" },
        { "tone", 0.8f, "HP 486 Hz" }, { "tone", 0.5f, "flat" },      { "tone", 1.0f, "HP 5.0 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (knobReadoutText (c.parameterId, c.value), c.text) << c.parameterId << " " << c.value;
}
