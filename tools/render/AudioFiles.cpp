/*
 * Loads a whole audio file into memory, and writes results so that a destination changes only once
 * its new content is complete. A function that fails returns false and puts a message naming the
 * path in error, so the return value is what callers test. Both writers hand a lambda to
 * writeReplacing, which supplies the temporary file and does the swap, so they differ only in how
 * they fill it. checkWritable is a test made ahead of time and writes nothing itself.
 */
#include "AudioFiles.h"

#include "AudioFileWriter.h"

bool readAudioFile (const juce::File& file, InputAudio& result, juce::String& error)
{
    const auto path = file.getFullPathName();

    // Tested before existsAsFile(), which is false for a folder too and would report it as
    // missing.
    if (file.isDirectory())
        return error = path + " is a folder, not an audio file", false;

    if (! file.existsAsFile())
        return error = "no such file: " + path, false;

    // Opened only for its status: createReaderFor() gives null both for a file it cannot open and
    // for one it cannot parse, and this tells the two apart.
    juce::FileInputStream probe (file);
    if (! probe.openedOk())
        return error = "cannot open " + path + ": " + probe.getStatus().getErrorMessage(), false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return error = "cannot read " + path + ": not a WAV, AIFF or FLAC file, or a damaged one", false;

    const auto channels = static_cast<int> (reader->numChannels);
    if (channels < 1 || channels > 2)
        return error = path + " has " + juce::String (channels) + " channels; the plug-in takes mono or stereo", false;

    if (reader->lengthInSamples <= 0)
        return error = path + " holds no audio", false;

    // AudioBuffer counts samples in an int, so the length must be bounded before the cast below.
    // The limit is 1073741823 samples, a little over six hours at 48000 Hz.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        return error = path + " is too long to render in one piece", false;

    // From here on result is changed, so after a failed read its contents mean nothing.
    result.sampleRate = reader->sampleRate;
    result.formatName = reader->getFormatName();
    result.samples.setSize (channels, static_cast<int> (reader->lengthInSamples));

    if (! reader->read (&result.samples, 0, result.samples.getNumSamples(), 0, true, true))
        return error = "cannot read the audio of " + path, false;

    return true;
}

bool checkWritable (const juce::File& file, juce::String& error)
{
    const auto folder = file.getParentDirectory();

    if (file.isDirectory())
        return error = "cannot write " + file.getFullPathName() + ": it is a folder", false;

    if (! folder.isDirectory())
        return error = "cannot write " + file.getFullPathName() + ": no folder " + folder.getFullPathName(), false;

    // A new file needs only the folder's permission, while one that exists must be writable itself
    // as well.
    if (! folder.hasWriteAccess() || (file.exists() && ! file.hasWriteAccess()))
        return error = "cannot write " + file.getFullPathName() + ": permission denied", false;

    return true;
}

bool writeReplacing (const juce::File& file, const std::function<bool (const juce::File&)>& write, juce::String& error)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    // The test stops at a failed write, so an incomplete temporary file never replaces the
    // destination.
    if (! write (temporary.getFile()) || ! temporary.overwriteTargetFileWithTemporary())
        return error = "cannot write " + file.getFullPathName(), false;

    return true;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitDepth, juce::String& error)
{
    // The temporary file keeps the destination's extension, so it is written as WAV too.
    return writeReplacing (file, [&] (const juce::File& temporary)
                           { return writeAudioFile (temporary, samples, sampleRate, bitDepth); }, error);
}

bool writeBinaryFile (const juce::File& file, const juce::MemoryBlock& data, juce::String& error)
{
    return writeReplacing (file, [&] (const juce::File& temporary)
    {
        // Local to the lambda, so the file is closed before writeReplacing renames it.
        juce::FileOutputStream stream (temporary);
        if (! stream.openedOk() || ! stream.write (data.getData(), data.getSize()))
            return false;
        // write() may only fill the stream's buffer; flushing first lets the status below show a
        // disk error.
        stream.flush();
        return stream.getStatus().wasOk();
    }, error);
}
