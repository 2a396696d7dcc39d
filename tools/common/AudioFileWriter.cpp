/*
 * Opens a stream on the temporary path, wraps it in a JUCE writer chosen by the final name, and
 * fills it from a float buffer inside writeFileSafely. The callback's result tells writeFileSafely
 * whether the samples were written.
 */
#include "AudioFileWriter.h"

#include "TemporaryOutput.h"

namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("aiff;aif;aifc"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}
} // namespace

std::unique_ptr<juce::AudioFormatWriter> createAudioFileWriter (const juce::File& file, const juce::File& destination,
                                                                double sampleRate, int channels, int bitDepth)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // JUCE opens an existing file positioned at its end, so without the truncation new audio would
    // follow the old bytes.
    if (! stream->openedOk() || ! stream->truncate().wasOk())
        return nullptr;

    // The temporary file's extension need not match, so destination picks the format. Until
    // release() the unique_ptr still owns the stream and closes it when no writer is made.
    std::unique_ptr<juce::AudioFormatWriter> writer (formatFor (destination)->createWriterFor (stream.get(), sampleRate,
                                                                                              static_cast<unsigned int> (channels),
                                                                                              bitDepth, {}, 0));
    // The writer owns the stream once made, and completes the file's header when it goes.
    if (writer != nullptr)
        stream.release();

    return writer;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitDepth)
{
    juce::String error;
    return writeFileSafely (file, [&] (const juce::File& temporary)
    {
        // The writer is destroyed as this callback returns, so the header is complete before
        // writeFileSafely continues.
        auto writer = createAudioFileWriter (temporary, file, sampleRate, samples.getNumChannels(), bitDepth);
        return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }, error);
}
