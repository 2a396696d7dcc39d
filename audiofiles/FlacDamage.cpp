/*
 * Decodes the file from start to end through libFLAC, throws the samples away and keeps only two
 * sample counts and the first error. The callbacks write these into one Decoding on the stack,
 * which reaches them as the context pointer. Once the decoder has finished, the results are tested
 * in a fixed order and the first that shows damage gives the message.
 */
#include "audiofiles/FlacDamage.h"

#include <FLAC/stream_decoder.h>

#include <memory>

namespace
{
struct Decoding
{
    // A promised total of 0 means the encoder did not know the length, so the counts are then not
    // compared.
    FLAC__uint64 promisedSamples = 0, decodedSamples = 0;
    juce::String firstError;
};

FLAC__StreamDecoderWriteStatus countFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* context)
{
    // The block size counts samples per channel, as the header's total does, so stereo needs no
    // factor of two.
    static_cast<Decoding*> (context)->decodedSamples += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void keepStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* context)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<Decoding*> (context)->promisedSamples = metadata->data.stream_info.total_samples;
}

void keepFirstError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* context)
{
    auto& decoding = *static_cast<Decoding*> (context);
    if (decoding.firstError.isEmpty())
        decoding.firstError = FLAC__StreamDecoderErrorStatusString[status];
}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};
} // namespace

juce::String findFlacDamage (const juce::File& file)
{
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr)
        return "cannot start a FLAC decoder";

    Decoding decoding;
    // libFLAC accepts this setting only before the decoder is initialised.
    FLAC__stream_decoder_set_md5_checking (decoder.get(), true);

    if (FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), countFrame, keepStreamInfo, keepFirstError, &decoding)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return "cannot open it as FLAC";

    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    // finish() compares the decoded audio with the stored signature.
    const bool signatureMatches = FLAC__stream_decoder_finish (decoder.get());

    // Tested before the return values, since libFLAC can report a bad frame and still decode on to
    // the end. LOST_SYNC, for one, reads as lost_sync in the message.
    if (decoding.firstError.isNotEmpty())
        return "a damaged frame (" + decoding.firstError.fromFirstOccurrenceOf ("FLAC__STREAM_DECODER_ERROR_STATUS_", false, false).toLowerCase() + ")";
    if (! decoded)
        return "decoding stopped part of the way";
    if (decoding.promisedSamples != 0 && decoding.decodedSamples != decoding.promisedSamples)
        return juce::String (static_cast<juce::int64> (decoding.decodedSamples)) + " samples of the "
               + juce::String (static_cast<juce::int64> (decoding.promisedSamples)) + " its header promises";
    if (! signatureMatches)
        return "its audio does not match the MD5 signature stored in it";

    return {};
}
