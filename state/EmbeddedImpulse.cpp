/*
 * Packs an impulse response into a form a project can carry and unpacks it for the engine. On the
 * way in, fromSamples() trims or converts the samples, divides them by their peak and encodes them
 * as FLAC, filling in the fields last. On the way out, toUserImpulse() calls decode(), which
 * checks the FLAC against those fields and multiplies the peak back in, then hands the samples to
 * the engine. The fields and the FLAC must therefore stay together: changing one alone makes
 * decoding fail or play at the wrong level.
 */
#include "state/EmbeddedImpulse.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <new>

#include "engine/ResponseResampler.h"
#include "audiofiles/FlacStreamReader.h"

using namespace emberhollow;

namespace
{
constexpr int flacBits = 24;

// Whole rates only: 44100 is kept as it is, while 44100.5 and 96000 are both converted to 48000. A
// NaN rate fails the comparisons too.
bool isKeptRate (double rate) { return rate >= 1.0 && rate <= EmbeddedImpulse::highestKeptRate && rate == std::floor (rate); }

// Rounded up, so a fraction of a sample at the end still counts. fieldsFit() uses the same limit,
// so what is kept here also passes there.
int keptLengthAt (double rate) { return static_cast<int> (std::ceil (EmbeddedImpulse::keptSeconds * rate)); }

// The samples to keep at a rate the FLAC can carry.
juce::AudioBuffer<float> keptSamples (const juce::AudioBuffer<float>& samples, double& rate)
{
    const int channels = samples.getNumChannels();

    if (isKeptRate (rate))
    {
        const int length = juce::jmin (samples.getNumSamples(), keptLengthAt (rate));
        juce::AudioBuffer<float> kept (channels, length);
        for (int c = 0; c < channels; ++c)
            kept.copyFrom (c, 0, samples, c, 0, length);
        return kept;
    }

    // The rate is the caller's variable and is overwritten with the new one, so the source's rate
    // is set aside first for the conversion.
    const double from = rate;
    rate = EmbeddedImpulse::highestKeptRate;
    // Cut at the source's rate before converting, so a long input costs no more than the part that
    // can be kept.
    const int sourceLength = juce::jmin (samples.getNumSamples(), static_cast<int> (std::ceil (EmbeddedImpulse::keptSeconds * from)));
    juce::AudioBuffer<float> kept;

    for (int c = 0; c < channels; ++c)
    {
        const auto converted = ResponseResampler::convert (samples.getReadPointer (c), sourceLength, from, rate);
        const int length = juce::jmin (static_cast<int> (converted.size()), keptLengthAt (rate));

        // One channel that converts to nothing empties the whole result, which fromSamples()
        // reports as a failed conversion.
        if (length < 1)
            return {};

        // The first channel's converted length sizes the buffer for both; each channel goes in
        // with the same length and rates.
        if (c == 0)
            kept.setSize (channels, length);

        for (int i = 0; i < length; ++i)
            kept.setSample (c, i, converted[static_cast<size_t> (i)]);
    }

    return kept;
}

juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& samples, double rate)
{
    juce::MemoryBlock bytes;
    juce::FlacAudioFormat format;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    // The stream stays in its own pointer until the writer is known to exist: JUCE's writer takes
    // it over only on success, so a failure here still frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, static_cast<unsigned> (samples.getNumChannels()),
                                                                             flacBits, {}, 5));
    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now
    const bool written = writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    writer.reset(); // finishes the stream
    // The bytes are complete only once the writer is gone, so they are not handed out before the
    // reset above.
    return written ? bytes : juce::MemoryBlock();
}

juce::String md5Of (const juce::MemoryBlock& bytes) { return juce::MD5 (bytes).toHexString(); }
} // namespace

EmbeddedImpulse EmbeddedImpulse::fromSamples (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate, double fileSeconds,
                                              juce::String& whyNot)
{
    EmbeddedImpulse embedded;

    try
    {
        const auto converted = "converted to " + juce::String (highestKeptRate / 1000.0, 0) + " kHz";
        auto kept = keptSamples (samples, rate);

        if (kept.getNumChannels() < 1 || kept.getNumSamples() < 1)
        {
            whyNot = "could not be " + converted;
            return {};
        }

        // Scaled to the peak, so a float file's samples beyond full scale survive
        // the FLAC's fixed range, and quiet ones keep their resolution.
        // A state holds no higher peak (fieldsFit): the project would not open again.
        const float peak = kept.getMagnitude (0, kept.getNumSamples());
        // Negated so that a NaN peak is refused as well; a peak of exactly highestPeak is refused
        // here and in fieldsFit() alike.
        if (! (peak < highestPeak))
        {
            whyNot = "holds samples more than 120 dB above full scale";
            return {};
        }
        // Also keeps the division below from dividing by zero.
        if (! (peak > 0.0f))
        {
            whyNot = "is silent once " + converted;
            return {};
        }
        // A peak of 2.0 gives a gain of 0.5 here, and decode() multiplies by 2.0 again.
        kept.applyGain (1.0f / peak);

        embedded.flac = encodeFlac (kept, rate);
        if (embedded.flac.isEmpty())
        {
            whyNot = "could not be encoded as FLAC for the project";
            return {};
        }

        embedded.name = name.substring (0, longestName);
        embedded.fileSeconds = fileSeconds;
        // The rate after keptSamples(), so 48000 for a 96 kHz file, whereas fileSeconds still
        // describes the whole file.
        embedded.rate = rate;
        embedded.channels = kept.getNumChannels();
        embedded.length = kept.getNumSamples();
        embedded.peak = peak;
        return embedded;
    }
    catch (const std::bad_alloc&)
    {
        whyNot = "could not be loaded: out of memory";
        return {};
    }
}

juce::AudioBuffer<float> EmbeddedImpulse::decode() const
{
    // The stream reads the FLAC in place without copying it, so the member must stay unchanged
    // while the reader lives.
    const auto reader = FlacStreamReader::open (std::make_unique<juce::MemoryInputStream> (flac.getData(), flac.getSize(), false));

    if (reader == nullptr || static_cast<int> (reader->numChannels) != channels || reader->lengthInSamples != length
        || reader->sampleRate != rate || static_cast<int> (reader->bitsPerSample) != flacBits)
        return {};

    juce::AudioBuffer<float> samples (channels, length);
    if (! reader->read (&samples, 0, length, 0, true, true))
        return {};

    samples.applyGain (static_cast<float> (peak));
    return samples;
}

std::shared_ptr<const UserImpulse> EmbeddedImpulse::toUserImpulse (juce::String* whyNot) const
{
    const auto fail = [whyNot] (const char* reason) -> std::shared_ptr<const UserImpulse>
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return nullptr;
    };

    try
    {
        const auto samples = decode();

        // decode() reports failure as an empty buffer, which shows up here as a mismatch with the
        // fields.
        if (samples.getNumChannels() != channels || samples.getNumSamples() != length)
            return fail ("does not read back from the FLAC kept for the project");

        UserImpulse::Source source;
        source.channelCount = channels;
        // These point into the decoded buffer, which has to outlive the call to make().
        for (int c = 0; c < channels; ++c)
            source.channels[static_cast<size_t> (c)] = samples.getReadPointer (c);
        source.length = length;
        source.rate = rate;
        source.fileSeconds = fileSeconds;

        // The decoded samples are what make() takes: it fails only for want of memory.
        if (auto response = UserImpulse::make (source))
            return response;
    }
    catch (const std::bad_alloc&)
    {
    }

    return fail ("could not be loaded: out of memory");
}

// The order matters: the rate is checked before keptLengthAt() turns it into an int, a cast that
// is undefined for NaN or a value too large for an int.
bool EmbeddedImpulse::fieldsFit() const
{
    return std::isfinite (fileSeconds) && fileSeconds > 0.0 && fileSeconds <= longestFileSeconds && isKeptRate (rate)
        && (channels == 1 || channels == 2) && length >= 1 && length <= keptLengthAt (rate) && std::isfinite (peak) && peak > 0.0
        && peak < highestPeak;
}

juce::String EmbeddedImpulse::flacChecksum() const { return md5Of (flac); }
