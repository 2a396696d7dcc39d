#pragma once

#include <juce_graphics/juce_graphics.h>

// The files the render tool writes, in the format their names give: audio as
// WAV (.wav), AIFF (.aiff, .aif, .aifc) or FLAC (.flac), the spectrogram as
// PNG (.png) or JPEG (.jpg, .jpeg).
namespace outputformats
{
// Why output cannot be written at bitDepth (16, 24 or 32 float); empty when it can.
juce::String problemWithAudio (const juce::File& output, int bitDepth);

// "24-bit FLAC", "32-bit float WAV", for the report.
juce::String describeAudio (const juce::File& output, int bitDepth);

// Why a picture cannot be written under that name; empty when it can.
juce::String problemWithPicture (const juce::File& picture);

// "PNG" or "JPEG".
juce::String pictureFormatName (const juce::File& picture);

// Writes image into file (a temporary file, perhaps) in the format that
// destination's name gives.
bool writePicture (const juce::File& file, const juce::File& destination, const juce::Image& image);
} // namespace outputformats
