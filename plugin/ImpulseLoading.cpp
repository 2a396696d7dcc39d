#include "plugin/PluginProcessor.h"

#include "engine/ImpulseDecimator.h"
#include "engine/ImpulseLibrary.h"
#include "engine/RateFactors.h"

void EmberHollowReverbAudioProcessor::reloadImpulseResponse (bool stereo)
{
    if (blockSize == 0)
        return;

    const int hostRate = static_cast<int> (getSampleRate());
    const int setRate = impulseSetRateFor (static_cast<double> (hostRate));
    const int hostBlock = blockSize / hostRateFactorFor (static_cast<double> (hostRate));

    irSetRate = setRate;

    // Every reload discards the tail that was still sounding.
    convolverLeft.reset();
    convolverRight.reset();

    engineQuality = juce::roundToInt (qualityParameter->get());
    loadImpulseResponse (setRate, hostBlock, engineQuality, juce::roundToInt (typeParameter->get()), lengthParameter->get(), stereo);
    ++reloadCount;
}

void EmberHollowReverbAudioProcessor::loadImpulseResponse (int setRate, int hostBlock, int quality, int number, float length, bool stereo)
{
    std::fill (rawImpulse.begin(), rawImpulse.end(), 0.0f);
    std::fill (preparedImpulse.begin(), preparedImpulse.end(), 0.0f);

    const int f = qualityFactorFor (quality);
    const auto source = findImpulse (setRate, number);

    // A block too short for the rate reductions cannot feed the engines: they
    // stay reset and the chain skips them.
    if (source.samples == nullptr || hostBlock / f < 1)
        return;

    const int blocksPerFrame = juce::jlimit (1, 128, 1024 / hostBlock);

    // Keep at most length x 4 seconds, faded out linearly over what is kept.
    const float keep = (length * 4.0f) * static_cast<float> (setRate);
    int kept = 0;

    if (static_cast<float> (source.length) <= keep)
    {
        kept = juce::jmin (source.length, maxImpulseSamples);
        std::copy (source.samples, source.samples + kept, rawImpulse.begin());
    }
    else
    {
        const int truncated = juce::jlimit (0, maxImpulseSamples, static_cast<int> (keep));
        std::copy (source.samples, source.samples + truncated, rawImpulse.begin());

        const float step = 1.0f / keep;
        for (int i = 0; i < truncated; ++i)
            rawImpulse[static_cast<size_t> (i)] *= 1.0f - static_cast<float> (i) * step;

        kept = 4 * (truncated / 4);
    }

    // At full rate the shortened response is used as it is: full bandwidth,
    // unchanged level, no delay. Lower rates get the decimating low-pass.
    if (f == 1)
    {
        std::copy (rawImpulse.begin(), rawImpulse.begin() + kept, preparedImpulse.begin());
    }
    else
    {
        ImpulseDecimator decimator;
        decimator.init (f);
        decimator.process (rawImpulse.data(), preparedImpulse.data(), kept);
    }

    // A frame must hold at least as many partitions as it gathers blocks; a short
    // response with small blocks cannot be split that finely. Rather than leave
    // the reverb out, gather fewer blocks per frame until the engine can be planned.
    for (int gathered = blocksPerFrame; gathered >= 1 && ! convolverLeft.isReady(); gathered /= 2)
        convolverLeft.init (preparedImpulse.data(), kept / f, hostBlock / f, gathered);

    if (stereo && convolverLeft.isReady())
        convolverRight.init (preparedImpulse.data(), kept / f, hostBlock / f, convolverLeft.getBlocksPerFrame());
}
