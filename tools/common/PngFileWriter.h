#pragma once

#include <juce_graphics/juce_graphics.h>

// Writes a picture as a PNG file through a temporary file beside it, so an
// existing file is replaced only by a complete one.
bool writePngFile (const juce::File& file, const juce::Image& picture);
