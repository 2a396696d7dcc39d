#include "engine/ImpulsePreparation.h"

#include <algorithm>
#include <cmath>

#include "engine/AlignedFloats.h"
#include "engine/ImpulseDecimator.h"
#include "engine/ImpulseLibrary.h"
#include "engine/RateFactors.h"
#include "engine/RealFft.h"

namespace
{
// length x 4 s in samples, in single precision: the stored sets' lengths are
// compared with it as floats.
float keptSecondsInSamples (int setRate, float length) noexcept
{
    return (length * static_cast<float> (maxImpulseSeconds)) * static_cast<float> (setRate);
}

bool fitsWhole (int count, float keep) noexcept { return static_cast<float> (count) <= keep; }
} // namespace

int keptImpulseLength (int setRate, int number, float length) noexcept
{
    const auto source = findImpulse (setRate, number);

    if (source.samples == nullptr)
        return 0;

    const float keep = keptSecondsInSamples (setRate, length);

    if (fitsWhole (source.length, keep))
        return std::min (source.length, maxImpulseSamples);

    const int truncated = std::clamp (static_cast<int> (keep), 0, maxImpulseSamples);
    return 4 * (truncated / 4);
}

float pinkNoiseLevelGain (const float* samples, int count, int rate)
{
    int size = 2;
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

    // Pink noise has equal power per octave: each bin weighs 1 / f.
    const double binWidth = static_cast<double> (rate) / size, top = std::min (20000.0, rate / 2.0);
    const float* re = real.data();
    const float* im = imag.data();
    double weighted = 0.0, weights = 0.0;
    for (int k = static_cast<int> (std::ceil (20.0 / binWidth)); k * binWidth <= top; ++k)
    {
        const double weight = 1.0 / (k * binWidth);
        const auto bin = static_cast<size_t> (k);
        weighted += weight * (static_cast<double> (re[bin]) * re[bin] + static_cast<double> (im[bin]) * im[bin]);
        weights += weight;
    }
    return weighted > 0.0 ? std::min (maximumLevelGain, static_cast<float> (std::sqrt (weights / weighted))) : 1.0f;
}

PreparedImpulse prepareImpulse (int setRate, int quality, int number, float length)
{
    PreparedImpulse prepared;
    prepared.setRate = setRate;
    prepared.factor = qualityFactorFor (quality);

    const auto source = findImpulse (setRate, number);
    const int kept = keptImpulseLength (setRate, number, length);

    if (source.samples == nullptr || kept == 0)
        return prepared;

    std::vector<float> raw (source.samples, source.samples + kept);
    const float keep = keptSecondsInSamples (setRate, length);

    // Shortened responses fade out linearly over what is kept: 1 at the start,
    // falling by 1 / (length x 4 s) per sample.
    if (! fitsWhole (source.length, keep))
    {
        const float step = 1.0f / keep;
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] *= 1.0f - static_cast<float> (i) * step;
    }

    const float level = pinkNoiseLevelGain (raw.data(), kept, setRate);
    for (auto& sample : raw)
        sample *= level;

    if (prepared.factor == 1)
    {
        prepared.samples = std::move (raw);
        return prepared;
    }

    ImpulseDecimator decimator;
    decimator.init (prepared.factor);
    prepared.samples.resize (static_cast<size_t> (kept / prepared.factor));
    decimator.process (raw.data(), prepared.samples.data(), kept);
    prepared.delaySamples = ImpulseDecimator::orderFor (prepared.factor) / 2 / prepared.factor;
    return prepared;
}
