#include "engine/ImpulsePreparation.h"

#include <algorithm>

#include "engine/ImpulseDecimator.h"
#include "engine/ImpulseLibrary.h"
#include "engine/RateFactors.h"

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
