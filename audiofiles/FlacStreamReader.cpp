/*
 * Decodes FLAC one frame at a time and serves sample reads from the last frame decoded. Opening
 * runs the decoder through the metadata, whose callback fills in the format that the reader then
 * publishes. A read copies what the held frame covers and asks for another frame when it runs out;
 * libFLAC then pulls bytes through the stream callbacks and hands the samples to the write
 * callback. All of them share one Decoder, in which nextSample must match the decoder's place in
 * the stream, because frame positions are counted from it.
 */
#include "audiofiles/FlacStreamReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <vector>

// libFLAC's decoder with the callbacks that feed it from the reader's stream
// and keep the last frame it decoded.
struct FlacStreamReader::Decoder
{
    FLAC__StreamDecoder* flac = FLAC__stream_decoder_new();
    // Borrowed: the base class deletes the stream, and does so after the derived class's members,
    // this decoder among them, are gone.
    juce::InputStream* input = nullptr;

    bool hasInfo = false, failed = false;
    unsigned channels = 0, bits = 0, rate = 0;
    FLAC__uint64 totalSamples = 0;

    std::vector<std::vector<float>> frame; // the last frame, by channel
    juce::int64 frameStart = 0;
    int frameLength = 0;
    juce::int64 nextSample = 0;            // where the next decoded frame starts

    ~Decoder()
    {
        if (flac != nullptr)
            FLAC__stream_decoder_delete (flac);
    }

    static Decoder& of (void* context) { return *static_cast<Decoder*> (context); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
    {
        auto& d = of (context);
        // The cap of 1 MiB keeps the request within an int; libFLAC asks again for the rest.
        const int got = *bytes > 0 ? d.input->read (buffer, static_cast<int> (std::min<size_t> (*bytes, 1 << 20))) : 0;
        *bytes = static_cast<size_t> (std::max (got, 0));
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* context)
    {
        return of (context).input->setPosition (static_cast<juce::int64> (offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* context)
    {
        *offset = static_cast<FLAC__uint64> (of (context).input->getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* context)
    {
        const auto total = of (context).input->getTotalLength();
        // A negative length is how a stream says it does not know its size; libFLAC then works
        // without one.
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *bytes = static_cast<FLAC__uint64> (total);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* context) { return of (context).input->isExhausted(); }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* header, const FLAC__int32* const buffer[], void* context)
    {
        auto& d = of (context);
        const auto count = static_cast<int> (header->header.blocksize);
        // Samples as fractions of full scale: a power of two, so exact.
        const float scale = 1.0f / static_cast<float> (1u << (d.bits - 1));

        for (unsigned c = 0; c < d.channels; ++c)
        {
            auto& out = d.frame[c];
            out.resize (static_cast<size_t> (count));
            // At 16 bits the scale is 1/32768, so -32768 becomes -1 and 16384 becomes 0.5. Above
            // 24 bits the cast to float rounds.
            for (int i = 0; i < count; ++i)
                out[static_cast<size_t> (i)] = static_cast<float> (buffer[c][i]) * scale;
        }

        // The position comes from the running count, not from the frame header. After a seek
        // libFLAC trims the frame to start at the target: with frames of 4096, a seek to 5000
        // delivers 3192 samples starting at 5000.
        d.frameStart = d.nextSample;
        d.frameLength = count;
        d.nextSample += count;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* context)
    {
        auto& d = of (context);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        const auto& info = block->data.stream_info;
        d.channels = info.channels;
        d.bits = info.bits_per_sample;
        d.rate = info.sample_rate;
        d.totalSamples = info.total_samples;
        d.frame.assign (d.channels, {});
        // The depth must be checked before any frame arrives, since write() shifts by bits - 1.
        d.hasInfo = d.channels > 0 && d.bits >= 4 && d.bits <= 32 && d.rate > 0;
    }

    // The flag is not cleared again, so after an error only samples of the frame already held can
    // still be read.
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context) { of (context).failed = true; }
};

FlacStreamReader::FlacStreamReader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, "FLAC file"), decoder (std::make_unique<Decoder>())
{
    decoder->input = stream;
}

FlacStreamReader::~FlacStreamReader() = default;

bool FlacStreamReader::startsAsFlac (juce::InputStream& stream)
{
    char magic[4] = {};
    const auto start = stream.getPosition();
    const bool flac = stream.read (magic, 4) == 4 && std::memcmp (magic, "fLaC", 4) == 0;
    // A stream that cannot go back to where it was counts as not FLAC, because a reader could not
    // start from its signature.
    return stream.setPosition (start) && flac;
}

std::unique_ptr<FlacStreamReader> FlacStreamReader::open (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr || ! startsAsFlac (*stream))
        return nullptr;

    // From here the reader owns the stream, so each failure below also deletes it.
    std::unique_ptr<FlacStreamReader> reader (new FlacStreamReader (stream.release()));
    auto& d = *reader->decoder;

    if (d.flac == nullptr
        || FLAC__stream_decoder_init_stream (d.flac, Decoder::read, Decoder::seek, Decoder::tell, Decoder::length, Decoder::atEnd,
                                             Decoder::write, Decoder::metadata, Decoder::error, &d) != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (d.flac) || ! d.hasInfo || d.failed)
        return nullptr;

    reader->sampleRate = d.rate;
    reader->bitsPerSample = d.bits;
    reader->numChannels = d.channels;
    reader->lengthInSamples = static_cast<juce::int64> (d.totalSamples);
    // Tells JUCE that the int pointers given to readSamples() really point to floats.
    reader->usesFloatingPointData = true;
    return reader;
}

// Makes the frame holding `position` the current one: the next frame when the
// reads go on where they stopped, a seek otherwise.
bool FlacStreamReader::decodeFrameAt (juce::int64 position)
{
    // nextSample starts at 0, so a file read from its beginning and onwards never seeks.
    auto& d = *decoder;

    if (position != d.nextSample)
    {
        d.nextSample = position; // a seek delivers the frame from the target sample on
        if (! FLAC__stream_decoder_seek_absolute (d.flac, static_cast<FLAC__uint64> (position)))
        {
            // A failed seek leaves libFLAC in an error state that only a flush or reset ends.
            FLAC__stream_decoder_flush (d.flac);
            return false;
        }
    }
    else if (! FLAC__stream_decoder_process_single (d.flac))
    {
        return false;
    }

    // The decoder can succeed without delivering a frame, as at the end of the stream, so the
    // range is checked too.
    return ! d.failed && position >= d.frameStart && position < d.frameStart + d.frameLength;
}

bool FlacStreamReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    auto& d = *decoder;
    int done = 0;

    while (done < numSamples)
    {
        const auto position = startSampleInFile + done;
        // Reads smaller than a frame mostly end here: blocks of 512 from frames of 4096 decode
        // once in eight reads. Before the first frame the length is 0, so nothing matches.
        const bool inFrame = position >= d.frameStart && position < d.frameStart + d.frameLength;

        if (! inFrame && (d.failed || ! decodeFrameAt (position)))
            break;

        const auto offset = static_cast<size_t> (position - d.frameStart);
        // A read of 512 from 4000, with a frame covering 0 to 4095, takes 96 samples here and the
        // other 416 from the next frame.
        const int count = std::min (numSamples - done, d.frameLength - static_cast<int> (offset));

        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* dest = reinterpret_cast<float*> (destChannels[c]);
            // A null entry is a channel the caller does not want.
            if (dest == nullptr)
                continue;
            // Channels the file does not have are filled with silence.
            if (static_cast<size_t> (c) < d.frame.size())
                std::copy_n (d.frame[static_cast<size_t> (c)].data() + offset, count, dest + startOffsetInDestBuffer + done);
            else
                std::fill_n (dest + startOffsetInDestBuffer + done, count, 0.0f);
        }

        done += count;
    }

    // What could not be decoded reads as silence, and the read says it failed.
    for (int c = 0; c < numDestChannels; ++c)
        if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
            std::fill (dest + startOffsetInDestBuffer + done, dest + startOffsetInDestBuffer + numSamples, 0.0f);

    return done == numSamples;
}
