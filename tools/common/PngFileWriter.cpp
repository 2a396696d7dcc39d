#include "PngFileWriter.h"

bool writePngFile (const juce::File& file, const juce::Image& picture)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        return false;

    stream.flush();
    return stream.getStatus().wasOk();
}
