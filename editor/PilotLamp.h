#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's red "ON" lamp: lit while the reverb runs, dark while the host
// bypasses it. The background picture carries the lamp's chrome bezel with a
// dark jewel; the editor draws the lit jewel and its glow over it. Drawn in
// the picture's coordinates (see PanelGeometry.h).
class PilotLamp
{
public:
    // The jewel inside the bezel, lit or dark.
    static void drawJewel (juce::Graphics& g, bool lit);
    // The red glow a lit lamp throws on the plate around its bezel.
    static void drawGlow (juce::Graphics& g);
    // Everything drawLit paints, in picture coordinates.
    static juce::Rectangle<float> litArea();
    static void drawLit (juce::Graphics& g);
};
