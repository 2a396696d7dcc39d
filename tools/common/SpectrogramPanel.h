#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// One panel of a spectrogram picture: the plot in the heat colours, its title
// above it, a time axis below and a frequency axis on the left, drawn into the
// panel's margins.
struct SpectrogramPanel
{
    struct FrequencyTick
    {
        int y;
        juce::String label;
    };

    juce::Rectangle<int> area; // the whole panel
    juce::Rectangle<int> plot; // inside area; the margins around it take the title and axes
    juce::String title;
    float titleFontHeight = 15.0f;

    // Time axis: ticks every timeStep seconds from 0 to seconds, labelled with timeDecimals decimals.
    double seconds = 1.0, timeStep = 0.5;
    int timeDecimals = 1;

    std::vector<FrequencyTick> frequencyTicks;

    // Level of the plot pixel (x, y), counted from the plot's top left, in dB
    // against the loudest cell; floorDb and below are black.
    std::function<double (int x, int y)> levelAt;
    double floorDb = -90.0;

    void draw (juce::Graphics& g) const;

private:
    void drawPlot (juce::Graphics& g) const;
    void drawTimeAxis (juce::Graphics& g) const;
    void drawFrequencyAxis (juce::Graphics& g) const;
};
