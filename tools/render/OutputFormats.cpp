/*
 * Chooses each output's format from its file name's extension alone, and words the messages about
 * names that cannot be used. The two checks return an empty text when the name will do. The naming
 * functions assume that a check has passed, since they fall back to WAV or PNG for an extension
 * they do not know. Encoding a picture happens here as well, with the format taken from one name
 * and the bytes sent to another.
 */
#include "OutputFormats.h"

namespace outputformats
{
namespace
{
// Semicolon-separated lists, the form hasFileExtension takes; it ignores letter case, so
// "TAKE.WAV" counts as WAV.
constexpr const char* wavExtensions = "wav";
constexpr const char* aiffExtensions = "aiff;aif;aifc";
constexpr const char* flacExtensions = "flac";
constexpr const char* jpegExtensions = "jpg;jpeg";

juce::String audioFormatName (const juce::File& output)
{
    return output.hasFileExtension (flacExtensions) ? "FLAC" : output.hasFileExtension (aiffExtensions) ? "AIFF" : "WAV";
}
} // namespace

juce::String problemWithAudio (const juce::File& output, int bitDepth)
{
    if (! output.hasFileExtension (juce::String (wavExtensions) + ";" + aiffExtensions + ";" + flacExtensions))
        return "cannot write " + output.getFileName() + ": the output is written as WAV (.wav), AIFF (.aiff, .aif, .aifc) "
               "or FLAC (.flac), as its name's extension says";

    // 32 bits are written as float, which JUCE writes only into WAV files.
    if (bitDepth == 32 && ! output.hasFileExtension (wavExtensions))
        return "--bits 32 writes float samples, which only a WAV file holds: give --bits 16 or 24 for "
             + audioFormatName (output) + ", or a .wav name";

    return {};
}

juce::String describeAudio (const juce::File& output, int bitDepth)
{
    return juce::String (bitDepth) + (bitDepth == 32 ? "-bit float " : "-bit ") + audioFormatName (output);
}

juce::String problemWithPicture (const juce::File& picture)
{
    if (picture.hasFileExtension (juce::String ("png;") + jpegExtensions))
        return {};

    return "cannot write " + picture.getFileName() + ": --spectrogram writes PNG (.png) or JPEG (.jpg, .jpeg), as its name's extension says";
}

juce::String pictureFormatName (const juce::File& picture)
{
    return picture.hasFileExtension (jpegExtensions) ? "JPEG" : "PNG";
}

bool writePicture (const juce::File& file, const juce::File& destination, const juce::Image& image)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.92f);
    // The format follows destination because file may have a temporary name. The cast gives both
    // arms of the conditional one type, so format refers to one of the encoders above instead of a
    // copy.
    juce::ImageFileFormat& format = destination.hasFileExtension (jpegExtensions) ? static_cast<juce::ImageFileFormat&> (jpeg) : png;

    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! stream.truncate().wasOk() || ! format.writeImageToStream (image, stream))
        return false;

    // Buffered bytes may reach the disk only here, so the status is asked for after the flush;
    // before it, a failed write could go unnoticed.
    stream.flush();
    return stream.getStatus().wasOk();
}
} // namespace outputformats
