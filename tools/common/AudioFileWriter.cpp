#include "AudioFileWriter.h"

namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("aiff;aif"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}
} // namespace

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitDepth)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    const auto format = formatFor (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              static_cast<unsigned int> (samples.getNumChannels()),
                                                                              bitDepth, {}, 0));
    if (writer == nullptr)
        return false;

    // The writer owns the stream once made, and completes the file's header
    // when it goes.
    stream.release();
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}
