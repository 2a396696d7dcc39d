#pragma once

#include <juce_graphics/juce_graphics.h>

// Keeps a picture in the build tree's snapshot folder (EMBERHOLLOW_SNAPSHOT_DIR)
// for people to look at, replacing an older file of the same name.
inline void writeSnapshot (const juce::Image& image, const juce::String& fileName)
{
    const juce::File directory (EMBERHOLLOW_SNAPSHOT_DIR);
    directory.createDirectory();
    const auto file = directory.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
