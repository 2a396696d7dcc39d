#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

// Impulse-response files for the tests of the user's own responses: signals
// that sound like a room or a spring (noise dying away), written as WAV, AIFF
// or FLAC with JUCE's writers, and files that are wrong in one way each.
namespace responsefiles
{
using Channels = std::vector<std::vector<float>>;

// Noise dying away by 60 dB over t60 seconds, a different draw per channel.
inline Channels decayingNoise (int channels, int length, double rate, double t60, unsigned seed, float peak = 0.5f)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> gauss (0.0f, peak / 3.0f);
    Channels out (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));
    for (auto& channel : out)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = gauss (random) * static_cast<float> (std::pow (10.0, -3.0 * static_cast<double> (i) / (t60 * rate)));
    return out;
}

// Writes the samples with the format the extension names (.wav, .aif or
// .aiff, .flac); 32 bits in a WAV are floats. Throws when JUCE cannot write it.
inline juce::File write (const juce::File& file, const Channels& samples, double rate, int bits = 24)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        throw std::invalid_argument ("no writer for " + file.getFileName().toStdString());

    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, static_cast<unsigned> (samples.size()), bits, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error ("no " + std::to_string (bits) + "-bit writer at this rate for " + file.getFileName().toStdString());
    stream.release();

    std::vector<const float*> channels;
    for (const auto& channel : samples)
        channels.push_back (channel.data());
    channels.push_back (nullptr);
    writer->writeFromFloatArrays (channels.data(), static_cast<int> (samples.size()), static_cast<int> (samples[0].size()));
    return file;
}

// A place for a test's files, removed with everything in it.
struct ScratchFolder
{
    juce::File folder = juce::File::createTempFile ("emberhollow-responses");

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }
};
} // namespace responsefiles
