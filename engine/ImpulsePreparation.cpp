#include "engine/ImpulsePreparation.h"

#include <algorithm>
#include <cmath>

#include "engine/AlignedFloats.h"
#include "engine/BuiltInResponse.h"
#include "engine/ImpulseDecimator.h"
#include "engine/ImpulseLibrary.h"
#include "engine/RateFactors.h"
#include "engine/RealFft.h"

namespace emberhollow
{
namespace
{
// length x 4 s in samples, in single precision: the stored sets' lengths are
// compared with it as floats.
float keptSecondsInSamples (int setRate, float length) noexcept
{
    return (length * static_cast<float> (maxImpulseSeconds)) * static_cast<float> (setRate);
}

// Whether a response of count samples fits in length x 4 s, counted to the
// nearest sample: a "length" that went through a saved state's 0..1 value can
// come back a hair short, and a response exactly as long as the setting (a
// file of exactly 2 s at the default) must not turn into a faded cut of itself.
bool fitsWhole (int count, float keep) noexcept { return static_cast<float> (count) <= std::round (keep); }

// Pink noise has equal power per octave: each bin from 20 Hz to 20 kHz weighs
// 1 / f. Channels of one length are added up; their weights are the same.
// The spectrum is taken on at least smallestTransform points, as fine as that
// of the shortest built-in cut (0.01 of "length", 1764 samples at 44.1 kHz):
// a response of a few samples has a handful of bins of its own, none of them
// inside 20 Hz to 20 kHz for a single sample.
struct PinkWeighting
{
    static constexpr int smallestTransform = 2048;

    double weighted = 0.0, weights = 0.0;

    void add (const float* samples, int count, int rate)
    {
        int size = smallestTransform;
        while (size < count)
            size *= 2;
        const RealFft fft (size);
        AlignedFloats input, real, imag, scratch;
        input.allocate (static_cast<size_t> (size));
        real.allocate (static_cast<size_t> (size / 2 + 1));
        imag.allocate (static_cast<size_t> (size / 2 + 1));
        scratch.allocate (static_cast<size_t> (fft.getScratchSize()));
        std::copy (samples, samples + count, input.data());
        fft.forward (input.data(), real.data(), imag.data(), scratch.data());

        const double binWidth = static_cast<double> (rate) / size, top = std::min (20000.0, rate / 2.0);
        const float* re = real.data();
        const float* im = imag.data();
        double channelWeights = 0.0;
        for (int k = static_cast<int> (std::ceil (20.0 / binWidth)); k * binWidth <= top; ++k)
        {
            const double weight = 1.0 / (k * binWidth);
            const auto bin = static_cast<size_t> (k);
            weighted += weight * (static_cast<double> (re[bin]) * re[bin] + static_cast<double> (im[bin]) * im[bin]);
            channelWeights += weight;
        }
        weights = channelWeights;
    }
};

// Shortened responses fade out linearly over what is kept: 1 at the start,
// falling by 1 / (length x 4 s) per sample.
std::vector<float> keptAndFaded (const float* samples, int kept, bool shortened, float keep)
{
    std::vector<float> raw (samples, samples + kept);

    if (shortened)
    {
        const float step = 1.0f / keep;
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] *= 1.0f - static_cast<float> (i) * step;
    }

    return raw;
}

// The low-passed response, decimated. A response at least as long as the
// filter keeps floor (length / f) samples, as it always has, so saved projects
// sound as they did; the filter's ring-out past its last sample is left off.
// A shorter one keeps the filter's whole output (N samples of silence after
// it), or it would lose most of itself: a single sample all of it at Mid,
// where the filter's first tap is 0. The decimator writes ceil (length / f)
// samples of what it is given, so it is given a multiple of f.
std::vector<float> decimated (const std::vector<float>& raw, int factor)
{
    if (factor == 1)
        return raw;

    ImpulseDecimator decimator;
    decimator.init (factor);
    const auto f = static_cast<size_t> (factor);
    const auto order = static_cast<size_t> (decimator.getOrder());
    const size_t outLength = raw.size() > order ? raw.size() / f : (raw.size() + order + f - 1) / f;

    std::vector<float> input (raw);
    input.resize (outLength * f, 0.0f);
    std::vector<float> out (outLength);
    decimator.process (input.data(), out.data(), static_cast<int> (input.size()));
    return out;
}
} // namespace

StoredResponse builtInResponse (int setRate, int number) noexcept
{
    StoredResponse response;
    const auto source = findImpulse (setRate, number);

    if (source.samples != nullptr)
    {
        response.channels[0] = source.samples;
        response.channelCount = 1;
        response.length = source.length;
        response.fullLength = source.length;
    }

    return response;
}

int keptImpulseLength (const StoredResponse& response, int setRate, float length) noexcept
{
    if (response.channelCount < 1)
        return 0;

    const float keep = keptSecondsInSamples (setRate, length);

    if (fitsWhole (response.fullLength, keep))
        return std::min ({ response.fullLength, response.length, maxImpulseSamples });

    const int truncated = std::clamp (static_cast<int> (keep), 0, maxImpulseSamples);
    return std::min (4 * (truncated / 4), response.length);
}

int keptImpulseLength (int setRate, int number, float length) noexcept
{
    return keptImpulseLength (BuiltInResponse::lengthsAt (setRate, number), setRate, length);
}

float pinkNoiseLevelGain (const std::vector<const float*>& channels, int count, int rate)
{
    PinkWeighting pink;
    for (const float* samples : channels)
        pink.add (samples, count, rate);

    const double meanWeighted = channels.empty() ? 0.0 : pink.weighted / static_cast<double> (channels.size());
    return meanWeighted > 0.0 ? std::min (maximumLevelGain, static_cast<float> (std::sqrt (pink.weights / meanWeighted))) : 1.0f;
}

float pinkNoiseLevelGain (const float* samples, int count, int rate)
{
    return pinkNoiseLevelGain (std::vector<const float*> { samples }, count, rate);
}

PreparedImpulse prepareImpulse (const StoredResponse& response, int setRate, int quality, float length, int outputChannels)
{
    PreparedImpulse prepared;
    prepared.setRate = setRate;
    prepared.factor = qualityFactorFor (quality, setRate);

    const int kept = keptImpulseLength (response, setRate, length);

    if (kept == 0)
        return prepared;

    const float keep = keptSecondsInSamples (setRate, length);
    const bool shortened = ! fitsWhole (response.fullLength, keep);

    std::vector<std::vector<float>> raw;
    for (int c = 0; c < response.channelCount; ++c)
        raw.push_back (keptAndFaded (response.channels[static_cast<size_t> (c)], kept, shortened, keep));

    // One channel runs a stereo response as the mean of its two.
    if (raw.size() == 2 && outputChannels < 2)
    {
        for (size_t i = 0; i < raw[0].size(); ++i)
            raw[0][i] = 0.5f * (raw[0][i] + raw[1][i]);
        raw.pop_back();
    }

    std::vector<const float*> channels;
    for (const auto& channel : raw)
        channels.push_back (channel.data());

    const float level = pinkNoiseLevelGain (channels, kept, setRate);
    for (auto& channel : raw)
        for (auto& sample : channel)
            sample *= level;

    prepared.samples = decimated (raw[0], prepared.factor);
    if (raw.size() == 2)
        prepared.secondChannel = decimated (raw[1], prepared.factor);

    if (prepared.factor > 1)
        prepared.delaySamples = ImpulseDecimator::orderFor (prepared.factor) / 2 / prepared.factor;

    return prepared;
}

PreparedImpulse prepareImpulse (int setRate, int quality, int number, float length)
{
    return prepareImpulse (BuiltInResponse::at (setRate, number).get(), setRate, quality, length, 1);
}
} // namespace emberhollow
