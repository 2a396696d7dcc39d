#include "SpectrogramPanel.h"

#include "HeatColours.h"

#include <cmath>

namespace
{
constexpr float axisFontHeight = 12.0f;
constexpr int tickLength = 5;
constexpr int captionHeight = 16;
constexpr int captionAboveBottom = 22;  // the time caption's top, above the panel's bottom edge
constexpr int captionFromLeft = 12;     // the frequency caption's centre line, right of the panel's left edge
} // namespace

void SpectrogramPanel::draw (juce::Graphics& g) const
{
    drawPlot (g);

    g.setColour (juce::Colours::black);
    g.setFont (titleFontHeight);
    g.drawText (title, area.withBottom (plot.getY()).withLeft (plot.getX()), juce::Justification::centredLeft);
    g.drawRect (plot.expanded (1));

    g.setFont (axisFontHeight);
    drawTimeAxis (g);
    drawFrequencyAxis (g);
}

void SpectrogramPanel::drawPlot (juce::Graphics& g) const
{
    juce::Image picture (juce::Image::RGB, plot.getWidth(), plot.getHeight(), false);

    for (int y = 0; y < plot.getHeight(); ++y)
        for (int x = 0; x < plot.getWidth(); ++x)
            picture.setPixelAt (x, y, heatColour (levelAt (x, y), floorDb));

    g.drawImageAt (picture, plot.getX(), plot.getY());
}

void SpectrogramPanel::drawTimeAxis (juce::Graphics& g) const
{
    const auto bottom = static_cast<float> (plot.getBottom());

    for (double t = 0.0; t <= seconds + 1.0e-9; t += timeStep)
    {
        const int x = plot.getX() + static_cast<int> (std::lround (t / seconds * (plot.getWidth() - 1)));
        g.drawVerticalLine (x, bottom, bottom + tickLength);
        g.drawText (juce::String (t, timeDecimals), x - 25, plot.getBottom() + 6, 50, 14, juce::Justification::centred);
    }

    g.drawText ("time (s)", plot.getX(), area.getBottom() - captionAboveBottom, plot.getWidth(), captionHeight, juce::Justification::centred);
}

void SpectrogramPanel::drawFrequencyAxis (juce::Graphics& g) const
{
    const auto left = static_cast<float> (plot.getX());

    for (const auto& tick : frequencyTicks)
    {
        g.drawHorizontalLine (tick.y, left - tickLength, left);
        g.drawText (tick.label, plot.getX() - 44, tick.y - 7, 37, 14, juce::Justification::centredRight);
    }

    // The caption reads upwards along the axis.
    const auto pivotX = static_cast<float> (area.getX() + captionFromLeft), pivotY = static_cast<float> (plot.getCentreY());
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, pivotX, pivotY));
    g.drawText ("frequency (Hz)", area.getX() + captionFromLeft - 60, plot.getCentreY() - 8, 120, captionHeight, juce::Justification::centred);
}
