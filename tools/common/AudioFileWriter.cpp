#include "AudioFileWriter.h"

#include "TemporaryOutput.h"

#include <cstring>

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
// A WAV of any format but integer PCM needs the format chunk's cbSize field
// (WAVEFORMATEX, 18 bytes); JUCE writes mono and stereo float WAVs with the
// 16-byte chunk of PCM, on which sox warns for every file. JUCE pads its
// header with a JUNK chunk of 52 bytes (room for an RF64 table and an
// extensible chunk) before the format chunk, so the header is rewritten in
// place with a JUNK of 50 and the data stays where it is. The extensible
// form is no cure: sox reads its extension and then still asks for cbSize.
bool addFormatExtensionSize (const juce::File& file)
{
    constexpr int headerBytes = 96;
    juce::MemoryBlock header;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.readIntoMemoryBlock (header, headerBytes) != headerBytes)
            return false;
    }

    const auto* bytes = static_cast<const char*> (header.getData());
    const auto intAt = [bytes] (int at) { return (int) juce::ByteOrder::littleEndianInt (bytes + at); };
    const auto shortAt = [bytes] (int at) { return (int) juce::ByteOrder::littleEndianShort (bytes + at); };
    if (std::memcmp (bytes + 12, "JUNK", 4) != 0 || intAt (16) != 52 || std::memcmp (bytes + 72, "fmt ", 4) != 0 || intAt (76) != 16
        || shortAt (80) != 3)
        return true; // not the short float header: JUCE wrote an extensible or RF64 one, which has the field

    juce::MemoryOutputStream out;
    out.write (bytes, 12);
    out.write ("JUNK", 4);
    out.writeInt (50);
    out.writeRepeatedByte (0, 50);
    out.write ("fmt ", 4);
    out.writeInt (18);
    out.write (bytes + 80, 16); // format, channels, rate, bytes per second, block size, bits
    out.writeShort (0);         // cbSize: no extension
    jassert (out.getDataSize() == headerBytes);

    juce::FileOutputStream patch (file);
    return patch.openedOk() && patch.setPosition (0) && patch.write (out.getData(), out.getDataSize()) && (patch.flush(), patch.getStatus().wasOk());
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

bool finishAudioFile (std::unique_ptr<juce::AudioFormatWriter> writer, const juce::File& file, const juce::File& destination, int bitDepth)
{
    // Only JUCE's WAV writer can flush (and so tell a full disk); the FLAC
    // and AIFF writers complete their files when they go.
    const bool isWav = formatFor (destination)->getFormatName() == juce::WavAudioFormat().getFormatName();
    if (writer == nullptr || (isWav && ! writer->flush()))
        return false;

    writer.reset();
    return file.getSize() > 0 && (! isWav || bitDepth != 32 || addFormatExtensionSize (file));
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitDepth)
{
    juce::String error;
    return writeFileSafely (file, [&] (const juce::File& temporary)
    {
        auto writer = createAudioFileWriter (temporary, file, sampleRate, samples.getNumChannels(), bitDepth);
        return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples())
            && finishAudioFile (std::move (writer), temporary, file, bitDepth);
    }, error);
}
