#pragma once

#include <juce_graphics/juce_graphics.h>

// Writes a picture as a PNG file, replacing any file of that name.
bool writePngFile (const juce::File& file, const juce::Image& picture);
