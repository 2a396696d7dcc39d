/*
 * Encodes the picture into the temporary path that writeFileSafely hands over, and reports success
 * only after checking the stream's status.
 */
#include "PngFileWriter.h"

#include "TemporaryOutput.h"

bool writePngFile (const juce::File& file, const juce::Image& picture)
{
    juce::String error;
    return writeFileSafely (file, [&picture] (const juce::File& temporary)
    {
        juce::FileOutputStream stream (temporary);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
            return false;

        // Buffered bytes may fail only now, so the status is read after the flush.
        stream.flush();
        return stream.getStatus().wasOk();
    }, error);
}
