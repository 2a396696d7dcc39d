/*
 * Paints the lamp's jewel and glow from the shared panel geometry, in picture coordinates, so the
 * caller has to set the transform first.
 */
#include "editor/PilotLamp.h"

#include "editor/PanelGeometry.h"

using namespace panelgeometry;

void PilotLamp::drawJewel (juce::Graphics& g, bool lit)
{
    const auto c = lampCentre;
    const auto r = lampJewelRadius;

    // Lit, the light comes from inside; dark, the glass only shows the room.
    const juce::Colour centre (lit ? 0xffff8a70 : 0xff6a2a24);
    const juce::Colour rim (lit ? 0xff6e0000 : 0xff1e0606);
    // The gradient starts up and left of the centre, where the small white highlight also sits, so
    // the jewel looks domed.
    g.setGradientFill (juce::ColourGradient (centre, c.x - 2.0f, c.y - 3.0f, rim, c.x + 6.5f, c.y + 6.5f, true));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    g.setColour (juce::Colours::white.withAlpha (lit ? 0.75f : 0.45f));
    g.fillEllipse (c.x - 4.0f, c.y - 5.0f, 3.5f, 2.5f);
}

void PilotLamp::drawGlow (juce::Graphics& g)
{
    const auto c = lampCentre;

    // A ring from the bezel outwards: the chrome itself is not tinted.
    juce::Path ring;
    ring.addEllipse (c.x - lampGlowRadius, c.y - lampGlowRadius, 2.0f * lampGlowRadius, 2.0f * lampGlowRadius);
    ring.addEllipse (c.x - lampBezelRadius, c.y - lampBezelRadius, 2.0f * lampBezelRadius, 2.0f * lampBezelRadius);
    // Even-odd filling leaves the inner ellipse empty; with non-zero winding two ellipses drawn
    // the same way would fill the bezel too.
    ring.setUsingNonZeroWinding (false);

    // Fades to the same red at zero alpha; at the bezel, 11 of 22 units out, about half the
    // strength is left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x55ff2a14), c.x, c.y, juce::Colour (0x00ff2a14),
                                             c.x + lampGlowRadius, c.y, true));
    g.fillPath (ring);
}

juce::Rectangle<float> PilotLamp::litArea()
{
    return juce::Rectangle<float> (2.0f * lampGlowRadius, 2.0f * lampGlowRadius).withCentre (lampCentre);
}

void PilotLamp::drawLit (juce::Graphics& g)
{
    drawGlow (g);
    drawJewel (g, true);
}
