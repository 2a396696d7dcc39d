#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// One panel of a spectrogram picture: the plot in the heat colours, its title
// above it, a time axis below, a logarithmic frequency axis on the left and
// the colour scale in dB on the right, drawn into the panel's margins.
struct SpectrogramPanel
{
    // Room the axes and the colour scale take around the plot.
    static constexpr int marginLeft = 72, marginRight = 84, marginTop = 30, marginBottom = 46;
    static constexpr double lowestHz = 30.0;

    // A panel in area with the frequency axis for sampleRate.
    SpectrogramPanel (juce::Rectangle<int> area, double sampleRate);

    struct FrequencyTick
    {
        int y;
        juce::String label;
    };

    juce::Rectangle<int> area; // the whole panel
    juce::Rectangle<int> plot; // inside area; the margins around it take the title and axes
    juce::String title;
    float titleFontHeight = 15.0f;

    // Time axis: the plot spans seconds from startSeconds, with ticks at the
    // multiples of timeStep in it, labelled with timeDecimals decimals.
    double startSeconds = 0.0, seconds = 1.0, timeStep = 0.5;
    int timeDecimals = 1;

    std::vector<FrequencyTick> frequencyTicks;

    // Level of the plot pixel (x, y), counted from the plot's top left, in dB.
    // The colours run from black at floorDb and below to pale yellow at topDb.
    std::function<double (int x, int y)> levelAt;
    double topDb = 0.0, floorDb = -90.0;
    juce::String levelUnit = "dBFS";

    // The top of the colour scale for a picture whose loudest cell is
    // loudestDb: the next 10 dB above it, or 0 dB when all of it is silence,
    // so silence shows black rather than as the loudest colour.
    void scaleColoursTo (double loudestDb, double rangeDb = 90.0);

    // The level of a column of ShortTimeSpectrum bins (in dB) at the
    // frequency of plot row y, between the two nearest bins.
    double levelInColumn (const std::vector<float>& column, int y) const;

    void draw (juce::Graphics& g) const;

private:
    double sampleRate, nyquist;

    double hertzAt (int y) const;
    void drawPlot (juce::Graphics& g) const;
    void drawColourScale (juce::Graphics& g) const;
    void drawTimeAxis (juce::Graphics& g) const;
    void drawFrequencyAxis (juce::Graphics& g) const;
};
