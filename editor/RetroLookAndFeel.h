#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Outlines the knob is assembled from, in their own design coordinates.
namespace retroshapes
{
// Horizontal pointer, tip to the right; bounds x 540..762, y 292..356.
juce::Path pointerOutline();

// Polygonal circle of radius 50 centred at (100, 150), read from its stored
// path-stream bytes.
juce::Path discOutline();
} // namespace retroshapes

// Draws rotary sliders as vintage instrument knobs: a thin ring with eleven
// ticks, a dark body with two highlighted caps and a long shadowed pointer.
// The knob always sweeps the same 300 degrees, from 7 o'clock over 12 to 5,
// whatever rotary angles the slider carries.
class RetroLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The pointer's direction at the start of the travel (7 o'clock) and the
    // travel itself, in radians clockwise from 3 o'clock. What is painted
    // beside a knob at a value's place uses them too.
    static constexpr float pointerStartAngle = juce::MathConstants<float>::pi * 2.0f / 3.0f;
    static constexpr float pointerTravel = juce::MathConstants<float>::pi * 5.0f / 3.0f;

    RetroLookAndFeel();
    ~RetroLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetroLookAndFeel)
};
