/*
 * Lays out and paints one spectrogram with its axes and colour bar. The constructor fixes the plot
 * rectangle and the frequency ticks; the caller then sets the time span, the colour range and
 * levelAt, which must hold a function before draw() runs. levelInColumn() helps such a function
 * turn a pixel row into a level, using the same logarithmic frequency scale as the ticks. The plot
 * and the bar share topDb and floorDb, so a colour means the same level in both.
 */
#include "SpectrogramPanel.h"

#include "HeatColours.h"
#include "ShortTimeSpectrum.h"

#include <cmath>

namespace
{
constexpr float axisFontHeight = 12.0f;
constexpr int tickLength = 5;
constexpr int captionHeight = 16;
constexpr int captionAboveBottom = 22;  // the time caption's top, above the panel's bottom edge
constexpr int captionFromLeft = 12;     // the frequency caption's centre line, right of the panel's left edge
} // namespace

SpectrogramPanel::SpectrogramPanel (juce::Rectangle<int> panelArea, double rate)
    : area (panelArea),
      plot (panelArea.withTrimmedLeft (marginLeft).withTrimmedRight (marginRight).withTrimmedTop (marginTop).withTrimmedBottom (marginBottom)),
      sampleRate (rate),
      nyquist (rate / 2.0)
{
    // The list rises, so the first frequency at or above half the rate ends it; at 44.1 kHz the
    // last tick is 20 kHz.
    for (double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0 })
    {
        if (hz >= nyquist)
            break;
        // The tick's share of the height is a ratio of logarithms: at 48 kHz, 1 kHz gives
        // log(33.3) / log(800), about 0.52, so it sits just above the middle.
        const double y = plot.getBottom() - std::log (hz / lowestHz) / std::log (nyquist / lowestHz) * plot.getHeight();
        frequencyTicks.push_back ({ static_cast<int> (std::lround (y)),
                                    hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + "k" : juce::String (static_cast<int> (hz)) });
    }
}

void SpectrogramPanel::scaleColoursTo (double loudestDb, double rangeDb)
{
    // A loudest level of -13 dB gives a top of -10 dB and, with the default range, a floor of -100
    // dB. An exact multiple of 10 stays as it is.
    topDb = loudestDb > -200.0 ? 10.0 * std::ceil (loudestDb / 10.0) : 0.0;
    floorDb = topDb - rangeDb;
}

double SpectrogramPanel::hertzAt (int y) const
{
    // Frequencies rise on a logarithmic scale from lowestHz at the plot's bottom to half the rate at its top.
    const auto height = static_cast<double> (plot.getHeight());
    // The half takes the frequency at the row's centre, so neither end of the scale is hit
    // exactly.
    return lowestHz * std::pow (nyquist / lowestHz, (height - 0.5 - y) / height);
}

double SpectrogramPanel::levelInColumn (const std::vector<float>& column, int y) const
{
    // The limit keeps below + 1 inside the column: with 1024 bins the position stops at 1022.999,
    // so the last pair read is 1022 and 1023. The column needs at least two entries.
    const double bin = juce::jlimit (0.0, column.size() - 1.001, hertzAt (y) / sampleRate * ShortTimeSpectrum::frameSize);
    const auto below = static_cast<size_t> (bin);
    const double above = bin - static_cast<double> (below);
    // Interpolates in dB: 1 kHz at 48 kHz falls at bin 42.67, giving bin 42 a third of the weight
    // and bin 43 two thirds.
    return (1.0 - above) * column[below] + above * column[below + 1];
}

void SpectrogramPanel::draw (juce::Graphics& g) const
{
    drawPlot (g);
    drawColourScale (g);

    g.setColour (juce::Colours::black);
    g.setFont (titleFontHeight);
    g.drawText (title, area.withBottom (plot.getY()).withLeft (plot.getX()), juce::Justification::centredLeft);
    // The frame lies one pixel outside the plot, so it covers no data.
    g.drawRect (plot.expanded (1));

    g.setFont (axisFontHeight);
    drawTimeAxis (g);
    drawFrequencyAxis (g);
}

void SpectrogramPanel::drawPlot (juce::Graphics& g) const
{
    // The image starts uncleared because the loops below set every pixel.
    juce::Image picture (juce::Image::RGB, plot.getWidth(), plot.getHeight(), false);

    for (int y = 0; y < plot.getHeight(); ++y)
        for (int x = 0; x < plot.getWidth(); ++x)
            picture.setPixelAt (x, y, heatColour (levelAt (x, y) - topDb, floorDb - topDb));

    g.drawImageAt (picture, plot.getX(), plot.getY());
}

void SpectrogramPanel::drawTimeAxis (juce::Graphics& g) const
{
    const auto bottom = static_cast<float> (plot.getBottom());

    // Starts at the first multiple of timeStep in the span: from 1.2 s in steps of 0.5 that is 1.5
    // s. The small tolerances keep a tick at either end from being lost to rounding. timeStep must
    // be positive for the loop to advance.
    for (double t = std::ceil (startSeconds / timeStep - 1.0e-9) * timeStep; t <= startSeconds + seconds + 1.0e-9; t += timeStep)
    {
        // Scaling by the width less one puts the end of the span on the last pixel column, not one
        // past it.
        const int x = plot.getX() + static_cast<int> (std::lround ((t - startSeconds) / seconds * (plot.getWidth() - 1)));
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
    // Restores the unrotated coordinates when the function returns, so later drawing is
    // unaffected.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, pivotX, pivotY));
    // The text box is centred on the pivot, so the quarter turn leaves the caption centred there.
    g.drawText ("frequency (Hz)", area.getX() + captionFromLeft - 60, plot.getCentreY() - 8, 120, captionHeight, juce::Justification::centred);
}

void SpectrogramPanel::drawColourScale (juce::Graphics& g) const
{
    const auto bar = juce::Rectangle<int> (plot.getRight() + 12, plot.getY(), 12, plot.getHeight());

    for (int y = 0; y < bar.getHeight(); ++y)
    {
        // Dividing by the height less one gives the first row topDb and the last floorDb.
        const double db = topDb - (topDb - floorDb) * y / (bar.getHeight() - 1);
        g.setColour (heatColour (db - topDb, floorDb - topDb));
        g.fillRect (bar.getX(), bar.getY() + y, bar.getWidth(), 1);
    }

    g.setColour (juce::Colours::black);
    g.drawRect (bar.expanded (1));

    // Labels step down from the top, so the floor gets one only when the range is a multiple of 30
    // dB: 90 gives four labels, 80 gives three.
    for (double db = topDb; db >= floorDb - 1.0e-9; db -= 30.0)
    {
        const int y = bar.getY() + static_cast<int> (std::lround ((topDb - db) / (topDb - floorDb) * (bar.getHeight() - 1)));
        g.drawHorizontalLine (y, static_cast<float> (bar.getRight()), static_cast<float> (bar.getRight() + tickLength));
        g.drawText (juce::String (static_cast<int> (db)), bar.getRight() + 7, y - 7, 40, 14, juce::Justification::centredLeft);
    }

    g.drawText (levelUnit, bar.getX() - 8, plot.getY() - 20, 60, 14, juce::Justification::centredLeft);
}
