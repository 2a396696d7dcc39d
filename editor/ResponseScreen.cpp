/*
 * Draws a stored envelope as three curves over a decibel grid. show() replaces the envelope and
 * asks for a repaint; paint() then has trace() turn each band into a path. Both work out the same
 * inset area and the same vertical scale, and must keep doing so for the curves to line up with
 * the grid.
 */
#include "editor/ResponseScreen.h"

using namespace emberhollow;

ResponseScreen::ResponseScreen()
    : juce::Component ("response screen")
{
    setInterceptsMouseClicks (false, false);
}

void ResponseScreen::show (ResponseEnvelope newEnvelope)
{
    envelope = std::move (newEnvelope);
    repaint();
}

juce::Path ResponseScreen::trace (const std::vector<float>& db) const
{
    juce::Path path;
    const auto area = getLocalBounds().toFloat().reduced (4.0f, 6.0f);
    for (size_t k = 0; k < db.size(); ++k)
    {
        // The divisor is at least 1, so a single point lands on the left edge instead of dividing
        // by zero.
        const auto x = area.getX() + area.getWidth() * (float) k / (float) std::max<size_t> (db.size() - 1, 1);
        // 0 dB is the top edge and floorDb, a negative level, the bottom; half of floorDb falls
        // halfway down.
        const auto y = area.getY() + area.getHeight() * (db[k] / ResponseEnvelope::floorDb);
        if (k == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

void ResponseScreen::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (4.0f, 6.0f);
    g.setColour (juce::Colour (0xff2a4a34).withAlpha (0.6f));
    for (float db = 0.0f; db >= ResponseEnvelope::floorDb; db -= 20.0f)
    {
        const auto y = area.getY() + area.getHeight() * (db / ResponseEnvelope::floorDb);
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
    }

    // Without an envelope the screen shows the empty grid.
    if (envelope.wholeDb.empty())
        return;

    g.setColour (juce::Colour (0xffe0a040));
    g.strokePath (trace (envelope.lowDb), juce::PathStrokeType (1.2f));
    g.setColour (juce::Colour (0xff40c0b0));
    g.strokePath (trace (envelope.highDb), juce::PathStrokeType (1.2f));
    g.setColour (juce::Colour (0xffd8f0d0));
    g.strokePath (trace (envelope.wholeDb), juce::PathStrokeType (1.6f));

    g.setFont (10.0f);
    g.setColour (juce::Colour (0xff9ec8a8));
    g.drawText (juce::String (envelope.seconds, 2) + " s", getLocalBounds().reduced (6, 4), juce::Justification::bottomRight, false);
    g.drawText ("0 dB", getLocalBounds().reduced (6, 4), juce::Justification::topLeft, false);
}
