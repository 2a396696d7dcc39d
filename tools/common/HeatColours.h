#pragma once

#include <juce_graphics/juce_graphics.h>

// The colour scale of the project's spectrogram pictures: black through purple
// and orange to pale yellow as a level rises from floorDb to 0 dB.
inline juce::Colour heatColour (double db, double floorDb)
{
    static const juce::Colour stops[] = { juce::Colour (0xff000004), juce::Colour (0xff3b0f70), juce::Colour (0xff8c2981),
                                          juce::Colour (0xffde4968), juce::Colour (0xfffe9f6d), juce::Colour (0xfffcfdbf) };
    const auto position = static_cast<float> (juce::jlimit (0.0, 1.0, (db - floorDb) / -floorDb)) * 5.0f;
    const int i = juce::jmin (4, static_cast<int> (position));
    return stops[i].interpolatedWith (stops[i + 1], position - static_cast<float> (i));
}
