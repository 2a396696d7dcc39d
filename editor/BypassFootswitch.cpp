/*
 * Turns mouse, key and accessibility input on the painted footswitch into calls of onClick, and
 * draws the pushed plunger and the focus ring over the picture. placeOnCanvas() sets the bounds
 * together with pictureToLocal, which the hit test and paint() share, so it has to run before the
 * switch is used. The mouse handlers keep `pressed` current through setPressed(), and a release, a
 * key or an accessibility press ends in click(), which checks that the switch is enabled.
 */
#include "editor/BypassFootswitch.h"

#include "editor/PanelGeometry.h"

using namespace panelgeometry;

namespace
{
constexpr float focusRingGap = 2.0f;
const juce::String switchTip = "Bypass: the host's own bypass, the dry signal passes. Click, or space with focus.";
const juce::String hostOnlyTip = "Bypass from the host's own switch: this host does not let the plug-in switch it.";
} // namespace

BypassFootswitch::BypassFootswitch()
    : juce::Component ("bypass")
{
    setWantsKeyboardFocus (true);
    setSwitchable (false);
}

void BypassFootswitch::placeOnCanvas (int canvasWidth, int canvasHeight)
{
    const auto toCanvas = pictureToCanvas (canvasWidth, canvasHeight);
    // Room around the washer for the focus ring.
    const auto reach = footswitchWasherRadius + focusRingGap + 1.0f;
    const auto box = juce::Rectangle<float> (2.0f * reach, 2.0f * reach)
                         .withCentre (footswitchCentre)
                         .transformedBy (toCanvas)
                         .getSmallestIntegerContainer();
    setBounds (box);
    // The whole-pixel box takes its origin out of the transform, so the fraction lost in rounding
    // stays in the drawing. On a 500 x 430 canvas the box starts at (141, 251) and the centre,
    // (164.6, 275.2) on the canvas, becomes (23.6, 24.2) here.
    pictureToLocal = toCanvas.translated ((float) -box.getX(), (float) -box.getY());
}

void BypassFootswitch::setSwitchable (bool canSwitch)
{
    setEnabled (canSwitch);
    setTooltip (canSwitch ? switchTip : hostOnlyTip);
    setMouseCursor (canSwitch ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // A press held while switching is withdrawn ends here, so its later release finds `pressed`
    // false and clicks nothing.
    if (! canSwitch)
        setPressed (false);
}

bool BypassFootswitch::isOnSwitch (juce::Point<float> local) const
{
    // Only the round washer is the switch, not the corners of its box.
    return local.transformedBy (pictureToLocal.inverted()).getDistanceFrom (footswitchCentre) <= footswitchWasherRadius;
}

bool BypassFootswitch::hitTest (int x, int y)
{
    // Tests the middle of the pixel, not its top left corner.
    return isOnSwitch ({ (float) x + 0.5f, (float) y + 0.5f });
}

void BypassFootswitch::setPressed (bool isDown)
{
    // mouseDrag() calls this for each move, so only a real change repaints.
    if (pressed != isDown)
    {
        pressed = isDown;
        repaint();
    }
}

void BypassFootswitch::click()
{
    if (isEnabled() && onClick != nullptr)
        onClick();
}

void BypassFootswitch::mouseDown (const juce::MouseEvent& e)
{
    setPressed (isEnabled() && isOnSwitch (e.position));
}

void BypassFootswitch::mouseDrag (const juce::MouseEvent& e)
{
    // Sliding off lets the plunger up; a release there switches nothing.
    setPressed (isEnabled() && isOnSwitch (e.position));
}

void BypassFootswitch::mouseUp (const juce::MouseEvent& e)
{
    // Read before setPressed (false) clears it; the plunger is up again by the time onClick runs.
    const bool clicked = pressed && isOnSwitch (e.position);
    setPressed (false);
    if (clicked)
        click();
}

bool BypassFootswitch::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;

    click();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> BypassFootswitch::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { click(); }));
}

void BypassFootswitch::paint (juce::Graphics& g)
{
    g.addTransform (pictureToLocal);
    const auto c = footswitchCentre;

    if (pressed)
    {
        // The dome pushed into the nut: lower, in its own shadow, its light ring gone.
        const auto r = footswitchPlungerRadius;
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillEllipse (c.x - r - 1.0f, c.y - r - 1.0f, 2.0f * r + 2.0f, 2.0f * r + 2.0f);
        // Radius 12.5 set 1.5 lower: the dome's bottom edge meets the plunger's own at 14.
        const auto inner = r - 1.5f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb8b9bc), c.x - 4.0f, c.y - 3.0f,
                                                 juce::Colour (0xff2a2b2e), c.x + 10.0f, c.y + 12.0f, true));
        g.fillEllipse (c.x - inner, c.y - inner + 1.5f, 2.0f * inner, 2.0f * inner);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (juce::Colour (0xcce4d6d6));
        const auto r = footswitchWasherRadius + focusRingGap;
        g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 1.5f);
    }
}
