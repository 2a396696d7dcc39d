#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the working parts of the painted unit sit. The background picture is
// drawn at 900 x 720 and shown on the editor's 700 x 560 canvas; the lamp, the
// footswitch, the crash pedal and the response screen that the editor draws
// over it use the picture's own coordinates through pictureToCanvas(), so they
// stay on the picture's parts.
namespace panelgeometry
{
constexpr int pictureWidth = 900;
constexpr int pictureHeight = 720;

const juce::Point<float> lampCentre { 100.0f, 492.0f };
constexpr float lampBezelRadius = 11.0f;
constexpr float lampJewelRadius = 7.0f;
constexpr float lampGlowRadius = 22.0f;

const juce::Point<float> footswitchCentre { 205.0f, 500.0f };
constexpr float footswitchWasherRadius = 27.0f;
constexpr float footswitchPlungerRadius = 14.0f;

// The kick pedal: a rubber pad in a chrome rim.
const juce::Point<float> crashPedalCentre { 322.0f, 500.0f };
constexpr float crashPedalRadius = 27.0f;

// The screen that draws the response in use, set into the plate.
const juce::Rectangle<float> responseScreen { 70.0f, 304.0f, 318.0f, 142.0f };

inline juce::AffineTransform pictureToCanvas (int canvasWidth, int canvasHeight)
{
    return juce::AffineTransform::scale ((float) canvasWidth / (float) pictureWidth, (float) canvasHeight / (float) pictureHeight);
}
} // namespace panelgeometry
