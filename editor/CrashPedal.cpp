/*
 * Mouse and key handlers meet in setPressed(), which repaints and calls back only when the state
 * flips, so a repeated key press starts no second kick. Painting applies the transform stored by
 * placeOnCanvas() and hit testing inverts it, so placement comes first. A key press stays down
 * until releaseIfKeyed() ends it.
 */
#include "editor/CrashPedal.h"

#include "editor/PanelGeometry.h"

using namespace panelgeometry;

CrashPedal::CrashPedal()
    : juce::Component ("crash")
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Crash: kick the tank. MIDI note-ons kick it too, their velocity the strength.");
}

void CrashPedal::placeOnCanvas (int canvasWidth, int canvasHeight)
{
    const auto toCanvas = pictureToCanvas (canvasWidth, canvasHeight);
    // Two units spare on each side hold the focus ring, which reaches 1.6 beyond the radius.
    const auto box = juce::Rectangle<float> (2.0f * crashPedalRadius + 4.0f, 2.0f * crashPedalRadius + 4.0f)
                         .withCentre (crashPedalCentre)
                         .transformedBy (toCanvas)
                         .getSmallestIntegerContainer();
    setBounds (box);
    // On a 700 x 560 canvas the box starts at (227, 366), so the pedal's centre lands near (23.4,
    // 22.9) locally.
    pictureToLocal = toCanvas.translated ((float) -box.getX(), (float) -box.getY());
}

bool CrashPedal::hitTest (int x, int y)
{
    const auto inPicture = juce::Point<float> ((float) x, (float) y).transformedBy (pictureToLocal.inverted());
    return inPicture.getDistanceFrom (crashPedalCentre) <= crashPedalRadius;
}

void CrashPedal::paint (juce::Graphics& g)
{
    g.addTransform (pictureToLocal);
    const auto c = crashPedalCentre;
    // The pad sinks into the rim and darkens while it is held.
    const auto r = crashPedalRadius - (pressed ? 7.0f : 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (pressed ? 0xff2a2624 : 0xff4a4542), c.x - r * 0.4f, c.y - r * 0.5f,
                                             juce::Colour (0xff141211), c.x + r * 0.6f, c.y + r * 0.8f, true));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    // The pad's ridges.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    for (int k = -2; k <= 2; ++k)
    {
        const auto y = c.y + (float) k * r * 0.3f;
        // Half the circle's chord at this height, cut to 80 %: at rest r is 22, so the outer
        // ridges, 13.2 from the centre, get 0.8 * 17.6 = 14.1.
        const auto half = std::sqrt (std::max (0.0f, r * r - (y - c.y) * (y - c.y))) * 0.8f;
        g.drawLine (c.x - half, y, c.x + half, y, 1.4f);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawEllipse (c.x - crashPedalRadius - 1.0f, c.y - crashPedalRadius - 1.0f, 2.0f * crashPedalRadius + 2.0f, 2.0f * crashPedalRadius + 2.0f, 1.2f);
    }
}

void CrashPedal::setPressed (bool isDown)
{
    if (pressed == isDown)
        return;

    pressed = isDown;
    repaint();
    if (pressed && onPress)
        onPress();
    else if (! pressed && onRelease)
        onRelease();
}

void CrashPedal::mouseDown (const juce::MouseEvent&) { setPressed (true); }
void CrashPedal::mouseUp (const juce::MouseEvent&) { setPressed (false); }

bool CrashPedal::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;

    keyed = true;
    setPressed (true);
    return true;
}

void CrashPedal::releaseIfKeyed()
{
    // While a mouse button holds the pedal, keyed stays set and a later call lets go.
    if (keyed && ! isMouseButtonDown())
    {
        keyed = false;
        setPressed (false);
    }
}
