#include "plugin/PluginProcessor.h"

#include <cmath>

#include "engine/RateFactors.h"
#include "plugin/ToneLaw.h"

namespace
{
// The wet path sees non-finite input as silence and clamps absurd levels, so
// one bad sample cannot leave a NaN or infinity circulating in the converters'
// recursive filters and the engine's accumulator. The dry path is untouched.
constexpr float wetInputLimit = 1.0e4f; // +80 dBFS

void sanitiseWetInput (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        samples[i] = std::isfinite (x) ? juce::jlimit (-wetInputLimit, wetInputLimit, x) : 0.0f;
    }
}

// Samples of a piece that the wet path could not produce (a piece length that
// is not a multiple of F x f) repeat the last wet sample of the same piece: a
// hold of at most a few samples, where silence would click at the block rate.
void holdMissingWetSamples (BlockView& wet, int count) noexcept
{
    const int produced = juce::jlimit (0, count, wet.numSamples);
    const float held = produced > 0 ? wet.data[produced - 1] : 0.0f;

    for (int i = produced; i < count; ++i)
        wet.data[i] = held;
}
} // namespace

void EmberHollowReverbAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const int base = impulseSetRateFor (sampleRate);

    // Each channel's converters by position: host rate down/up by 2, host rate
    // down/up by 4, quality down/up by 2, quality down/up by 4.
    constexpr int converterFactors[8] = { 2, 2, 4, 4, 2, 2, 4, 4 };

    auto prepareChannel = [&] (OnePoleFilter& lowPass, OnePoleFilter& highPass, size_t firstConverter)
    {
        lowPass.init (true, base, 21100);
        highPass.init (false, base, 10);
        applyToneLaw (toneParameter->get());

        for (size_t k = 0; k < 8; ++k)
            rateConverters[firstConverter + k].init (k % 2 == 0 ? RateConverter::down : RateConverter::up, converterFactors[k]);
    };

    prepareChannel (toneLowPassLeft, toneHighPassLeft, 0);
    prepareChannel (toneLowPassRight, toneHighPassRight, 8);

    lastLength = lengthParameter->get();
    lastType = juce::roundToInt (typeParameter->get());
    lastQuality = juce::roundToInt (qualityParameter->get());
    lastTone = toneParameter->get();

    reloadPending.store (false);
    reloadImpulseResponse (stereoEngines);
}

int EmberHollowReverbAudioProcessor::pieceSizeFor (int numSamples, int combinedFactor) noexcept
{
    if (numSamples <= maxPieceSamples)
        return numSamples;

    const int factor = juce::jmax (1, combinedFactor);
    const int fewestPieces = (numSamples + maxPieceSamples - 1) / maxPieceSamples;

    // Prefer equal pieces that tile the block exactly and suit the reduction factors.
    for (int pieces = fewestPieces; pieces <= 4 * fewestPieces; ++pieces)
        if (numSamples % pieces == 0 && (numSamples / pieces) % factor == 0)
            return numSamples / pieces;

    // Otherwise equal pieces rounded up to the factors; the last one is shorter.
    const int piece = (numSamples + fewestPieces - 1) / fewestPieces;
    return juce::jmin (maxPieceSamples, (piece + factor - 1) / factor * factor);
}

void EmberHollowReverbAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A host buffer holds at least as many channels as the layout declares;
    // never trust that blindly.
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), 2);
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();

    for (int channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, n);

    // An empty block carries only parameter changes: it must not restart the tail.
    if (n == 0 || ins == 0)
        return;

    const bool stereoInput = ins == 2;
    const bool reloadRequested = reloadPending.exchange (false);

    if (n != previousBlockSize || stereoEngines != stereoInput || reloadRequested)
    {
        const double hostRate = getSampleRate();
        const int combinedFactor = hostRateFactorFor (hostRate) * qualityFactorFor (juce::roundToInt (qualityParameter->get()));
        blockSize = pieceSizeFor (n, combinedFactor);
        reloadImpulseResponse (stereoInput);
        stereoEngines = stereoInput;
    }

    previousBlockSize = n;

    if (! isSupportedHostRate (getSampleRate()))
        return;

    for (int offset = 0; offset < n; offset += blockSize)
        processPiece (buffer, offset, juce::jmin (blockSize, n - offset), ins, outs);
}

void EmberHollowReverbAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, int offset, int count, int ins, int outs)
{
    const int hostRate = static_cast<int> (getSampleRate());
    float* dry[2] = { dryLeft.data(), dryRight.data() };
    BlockView wet[2];

    for (int j = 0; j < ins; ++j)
    {
        float* samples = buffer.getWritePointer (j, offset);
        std::copy (samples, samples + count, dry[j]);

        // A short last piece is padded so that the engines still get their full block.
        int length = count;

        if (count < blockSize)
        {
            auto& padded = paddedPiece[static_cast<size_t> (j)];
            std::copy (samples, samples + count, padded.begin());
            std::fill (padded.begin() + count, padded.begin() + blockSize, 0.0f);
            samples = padded.data();
            length = blockSize;
        }

        sanitiseWetInput (samples, length);
        wet[j] = runWetPath (j, samples, length, hostRate);
        holdMissingWetSamples (wet[j], count);
    }

    float* out0 = buffer.getWritePointer (0, offset);
    float* out1 = outs > 1 ? buffer.getWritePointer (1, offset) : nullptr;

    for (int i = 0; i < count; ++i)
    {
        const float m = mixParameter->get();
        const float left = (1.0f - m) * dry[0][i] + m * wet[0].data[i];

        if (ins == 1)
        {
            out0[i] = left;

            if (outs == 2)
                out1[i] = left;
        }
        else if (outs == 1)
        {
            out0[i] = 0.5f * (((((1.0f - m) * dry[0][i] + m * wet[0].data[i]) + m * wet[1].data[i]) + (1.0f - m) * dry[1][i]));
        }
        else
        {
            const float right = (1.0f - m) * dry[1][i] + m * wet[1].data[i];
            out0[i] = left;
            out1[i] = right;
        }
    }
}

BlockView EmberHollowReverbAudioProcessor::runWetPath (int channel, float* samples, int count, int hostRate)
{
    BlockView view { samples, count, hostRate };
    auto convert = [this, channel, &view] (int stage) { rateConverters[static_cast<size_t> (8 * channel + stage)].process (view); };

    const int hostFactor = hostRateFactorFor (static_cast<double> (hostRate));

    if (hostFactor == 4)
        convert (2);
    else if (hostFactor == 2)
        convert (0);

    auto& engine = channel == 0 ? convolverLeft : convolverRight;

    if (engine.isReady() && mixParameter->get() > 0.0f)
    {
        const int stage = engineQuality == 2 ? 4 : engineQuality == 3 ? -1 : 6;

        if (stage >= 0)
            convert (stage);

        // The engine consumes exactly its configured block; the chain always
        // hands it that many samples, and a mismatch is never run.
        if (view.numSamples == engine.getBlockSize())
            engine.process (view);

        if (stage >= 0)
            convert (stage + 1);
    }

    const float tone = toneParameter->get();
    auto& lowPass = channel == 0 ? toneLowPassLeft : toneLowPassRight;
    auto& highPass = channel == 0 ? toneHighPassLeft : toneHighPassRight;

    if (static_cast<double> (tone) < 0.45)
        lowPass.process (view);
    else if (static_cast<double> (tone) > 0.55)
        highPass.process (view);

    if (hostFactor == 4)
        convert (3);
    else if (hostFactor == 2)
        convert (1);

    return view;
}
