#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the working parts of the painted unit sit. The background picture is
// drawn at 644 x 550 and shown on the editor's 500 x 430 canvas; the lamp and
// the footswitch that the editor draws over it use the picture's own
// coordinates through pictureToCanvas(), so both stay on the picture's parts.
namespace panelgeometry
{
constexpr int pictureWidth = 644;
constexpr int pictureHeight = 550;

const juce::Point<float> lampCentre { 104.0f, 300.0f };
constexpr float lampBezelRadius = 11.0f;
constexpr float lampJewelRadius = 7.0f;
constexpr float lampGlowRadius = 22.0f;

const juce::Point<float> footswitchCentre { 212.0f, 352.0f };
constexpr float footswitchWasherRadius = 27.0f;
constexpr float footswitchPlungerRadius = 14.0f;

inline juce::AffineTransform pictureToCanvas (int canvasWidth, int canvasHeight)
{
    return juce::AffineTransform::scale ((float) canvasWidth / (float) pictureWidth, (float) canvasHeight / (float) pictureHeight);
}
} // namespace panelgeometry
