#include "engine/ReverbChain.h"

#include <algorithm>
#include <cmath>

#include "engine/RateFactors.h"
#include "engine/StagePriming.h"

namespace emberhollow
{
namespace
{
// Non-finite input is heard as silence and absurd levels are clamped, so one bad
// sample cannot leave a NaN or an overflow circulating in the recursive filters
// or the convolution's history.
constexpr float wetInputLimit = 1.0e4f; // +80 dBFS

float sanitised (float x) noexcept
{
    // The finite test has to come first, because std::clamp passes a NaN through. So 25000 becomes
    // 10000, while an infinity becomes 0 and not the limit.
    return std::isfinite (x) ? std::clamp (x, -wetInputLimit, wetInputLimit) : 0.0f;
}

// A crash of full strength comes out of any tank at about the same loudness,
// loud but below full scale: its burst is scaled by the tank's loudest 20 ms
// (see ConvolutionStage::getBurstLevel) against this level. Across the
// built-in responses the peaks then fall between about -13 and -4 dBFS.
constexpr float crashTankLevel = 0.0335f; // -29.5 dB

float crashGainFor (const ConvolutionStage* stage) noexcept
{
    const float level = stage != nullptr ? stage->getBurstLevel() : 0.0f;
    return level > 0.0f ? crashTankLevel / level : 1.0f;
}

// An exact test: negative zero counts as zero, while a NaN or the faintest sample counts as sound.
bool isAllZero (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (samples[i] != 0.0f)
            return false;

    return true;
}
} // namespace

void ReverbChain::prepare (double hostRate, int maximumBlockSize)
{
    supported = isSupportedHostRate (hostRate);
    setRate = impulseSetRateFor (hostRate);
    hostFactor = hostRateFactorFor (hostRate);
    chunkSize = std::clamp (maximumBlockSize, 1, maxChunkSamples);
    fadeSamples = static_cast<int> (std::lround (changeFadeSeconds * setRate));

    for (auto& c : channels)
    {
        c.down.init (RateConverter::Direction::down, hostFactor);
        c.up.init (RateConverter::Direction::up, hostFactor);
        c.hostRate.assign (static_cast<size_t> (chunkSize), 0.0f);
        c.setRate.assign (static_cast<size_t> (chunkSize), 0.0f);
        c.fadeScratch.assign (static_cast<size_t> (chunkSize), 0.0f);
        c.dwell.prepare (setRate, 0.0f);
        c.preDelay.prepare (setRate, chunkSize, 0.0);
        c.lowCut.prepare (setRate, 0.0f);
    }

    for (auto& buffer : catchUp)
        buffer.assign (static_cast<size_t> (getMaximumSetRateBlock()), 0.0f);

    history.reset();
    crash.prepare (setRate, 0);
    kickOffset = -1;

    current.reset();
    pending.reset();
    for (auto& f : fading)
        f = {};
    for (auto& f : finished)
        f.reset();

    silentSamplesSkipped = 0;
}

bool ReverbChain::install (std::unique_ptr<ConvolutionStage>& stage) noexcept
{
    const bool fadeSlotFree = std::any_of (fading.begin(), fading.end(), [] (const Fading& f) { return f.stage == nullptr; });

    if (stage == nullptr || pending != nullptr || (current != nullptr && ! fadeSlotFree))
        return false;

    // Primed up to a point the history still holds: catch up from there first.
    const auto primed = stage->getStreamPosition();
    const long long written = history.getWritten();
    if (primed.position >= 0 && primed.epoch == history.getEpoch() && primed.position < written
        && written - primed.position <= InputHistory::capacity)
    {
        pending = std::move (stage);
        pendingPosition = primed.position;
        return true;
    }

    takeOver (stage);
    return true;
}

void ReverbChain::takeOver (std::unique_ptr<ConvolutionStage>& stage) noexcept
{
    // install() made sure a fading place is free.
    if (current != nullptr)
    {
        auto slot = std::find_if (fading.begin(), fading.end(), [] (const Fading& f) { return f.stage == nullptr; });
        *slot = { std::move (current), 0 };
    }

    current = std::move (stage);
}

void ReverbChain::catchUpPending (int numChannels, int count) noexcept
{
    if (pending == nullptr)
        return;

    const long long target = history.getWritten() - count;
    const long long end = catchUpMode == CatchUp::atOnce ? target : std::min (target, pendingPosition + count + std::max (count, 64));
    float* samples[maxChannels] {};
    for (int c = 0; c < numChannels; ++c)
        samples[c] = catchUp[static_cast<size_t> (c)].data();

    // No longer held (the stream ran on further than the ring reaches): it starts from here as it is.
    if (! StagePriming::feed (*pending, history, history.getEpoch(), pendingPosition, end, samples, numChannels, static_cast<int> (catchUp[0].size())))
    {
        takeOver (pending);
        return;
    }

    if (pendingPosition == target)
        takeOver (pending);
}

// Moving the pointer out empties its place, which lets advanceFades() retire another stage. Null
// means nothing is waiting.
std::unique_ptr<ConvolutionStage> ReverbChain::takeFinishedStage() noexcept
{
    for (auto& f : finished)
        if (f != nullptr)
            return std::move (f);

    return nullptr;
}

// A stage counts as fading for as long as it holds a slot, even at zero gain while it waits for a
// place in finished.
bool ReverbChain::isFading() const noexcept
{
    return std::any_of (fading.begin(), fading.end(), [] (const Fading& f) { return f.stage != nullptr; });
}

void ReverbChain::setTone (ToneStage::Selection selection, int lowPassHz, int highPassHz, ToneChange change) noexcept
{
    // Both channels are set whatever the layout in use, so a later change from one channel to two
    // finds the same tone targets.
    for (auto& c : channels)
    {
        if (change == ToneChange::jump)
            c.tone.prepare (setRate, selection, lowPassHz, highPassHz);
        else
            c.tone.setTarget (selection, lowPassHz, highPassHz);
    }
}

void ReverbChain::setControls (const Controls& controls, ToneChange change) noexcept
{
    for (auto& c : channels)
    {
        if (change == ToneChange::jump)
        {
            c.dwell.prepare (setRate, controls.dwell);
            c.preDelay.prepare (setRate, chunkSize, controls.preDelaySeconds);
            c.lowCut.prepare (setRate, controls.lowCutHz);
        }
        else
        {
            c.dwell.setTarget (controls.dwell);
            c.preDelay.setTarget (controls.preDelaySeconds);
            c.lowCut.setTarget (controls.lowCutHz);
        }
    }
}

void ReverbChain::seedCrashes (std::uint32_t seed) noexcept
{
    crash.prepare (setRate, seed);
}

void ReverbChain::kick (int offset, float strength) noexcept
{
    if (offset >= 0 && strength > 0.0f)
    {
        kickOffset = offset;
        kickStrength = std::min (strength, 1.0f);
    }
}

void ReverbChain::placeKick (int numSamples) noexcept
{
    if (kickOffset < 0)
        return;

    if (kickOffset >= numSamples)
    {
        kickOffset -= numSamples;
        return;
    }

    // Before the down converter moves on: its phase says which set-rate sample the host sample falls on.
    crash.trigger (channels[0].down.lowRateCountFor (kickOffset), kickStrength * crashGainFor (current.get()));
    kickOffset = -1;
}

// What the tank is fed: the driven signal, delayed, with any crash on top.
void ReverbChain::driveTank (float* const* samples, int numChannels, int count) noexcept
{
    if (numChannels == 2)
        DwellDrive::processPair (channels[0].dwell, samples[0], channels[1].dwell, samples[1], count);
    else if (numChannels == 1)
        channels[0].dwell.process (samples[0], count);

    for (int c = 0; c < numChannels; ++c)
        channels[static_cast<size_t> (c)].preDelay.process (samples[c], count);

    if (! crash.isIdle())
        crash.process (samples, numChannels, count);
}

void ReverbChain::process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept
{
    const int channelCount = std::clamp (numChannels, 0, maxChannels);

    if (! supported || chunkSize == 0)
    {
        for (int c = 0; c < channelCount; ++c)
            std::fill_n (wet[c], std::max (numSamples, 0), 0.0f);
        return;
    }

    // The buffers hold chunkSize samples, so longer calls are split: with a chunkSize of 512, 1200
    // samples run as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int count = std::min (chunkSize, numSamples - offset);
        const float* in[maxChannels] {};
        float* out[maxChannels] {};

        for (int c = 0; c < channelCount; ++c)
        {
            in[c] = input[c] + offset;
            out[c] = wet[c] + offset;
        }

        processChunk (in, out, channelCount, count);
    }
}

void ReverbChain::processChunk (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept
{
    // Nothing but zeros held anywhere and silence in: the output is zeros and
    // the work can be skipped until sound returns. (The state is checked first:
    // it costs a few comparisons, the input a pass over every sample.)
    bool silent = isSilent (numChannels);
    for (int c = 0; c < numChannels && silent; ++c)
        silent = isAllZero (input[c], numSamples);

    if (silent)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill_n (wet[c], numSamples, 0.0f);

        skipChunk (numSamples);
        silentSamplesSkipped += numSamples;
        return;
    }

    // At the set rate itself the whole path works in place in the output, and
    // the converters have nothing to copy.
    float* highRate[maxChannels] {};
    float* samples[maxChannels] {};

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[static_cast<size_t> (c)];
        highRate[c] = hostFactor == 1 ? wet[c] : ch.hostRate.data();
        samples[c] = hostFactor == 1 ? wet[c] : ch.setRate.data();

        for (int i = 0; i < numSamples; ++i)
            highRate[c][i] = sanitised (input[c][i]);
    }

    const int count = channels[0].down.lowRateCountFor (numSamples);
    placeKick (numSamples);
    convert (&Channel::down, highRate, samples, numChannels, numSamples);
    // The history keeps what the stages hear, driven, delayed and kicked, so a
    // stage primed from it starts as if it had been running.
    driveTank (samples, numChannels, count);
    history.write (samples, numChannels, count);
    catchUpPending (numChannels, count);

    if (current != nullptr)
    {
        addFadingStages (samples, numChannels, count);
        current->process (samples, numChannels, count);

        // The fading stages' share was put aside before the current stage
        // overwrote the samples in place.
        if (isFading())
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < count; ++i)
                    samples[c][i] += channels[static_cast<size_t> (c)].fadeScratch[static_cast<size_t> (i)];
    }

    for (int c = 0; c < numChannels; ++c)
        channels[static_cast<size_t> (c)].tone.process (samples[c], count);

    if (numChannels == 2)
        LowCutFilter::processPair (channels[0].lowCut, samples[0], channels[1].lowCut, samples[1], count);
    else if (numChannels == 1)
        channels[0].lowCut.process (samples[0], count);

    convert (&Channel::up, wet, samples, numChannels, numSamples);
    advanceFades (count);
}

// The member pointer picks the down or up converter of both channels. highRate is the source on
// the way down and the destination on the way up; numSamples counts host samples either way.
void ReverbChain::convert (RateConverter Channel::*converter, float* const* highRate, float* const* lowRate, int numChannels, int numSamples) noexcept
{
    RateConverter* const converters[] = { &(channels[0].*converter), &(channels[1].*converter) };
    RateConverter::processChannels (converters, numChannels, highRate, lowRate, numSamples);
}

void ReverbChain::addFadingStages (float* const* samples, int numChannels, int count) noexcept
{
    if (! isFading())
        return;

    float* sum[maxChannels] {};
    float* work[maxChannels] {};

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[static_cast<size_t> (c)];
        sum[c] = ch.fadeScratch.data();
        work[c] = ch.hostRate.data(); // free again once the set-rate samples exist
        std::fill_n (sum[c], count, 0.0f);
    }

    for (auto& f : fading)
    {
        if (f.stage == nullptr)
            continue;

        // Each stage works in place, so it gets a copy: the next fading stage and the current one
        // still need the unprocessed samples.
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (samples[c], count, work[c]);

        f.stage->process (work, numChannels, count);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
            {
                // The cap holds the gain at 0 once the fade is over, where it would otherwise turn
                // negative. With fadeSamples at 1000, position 250 gives a gain of 0.75 and
                // position 1200 gives 0.
                const int position = std::min (f.position + i, fadeSamples);
                const float gain = 1.0f - static_cast<float> (position) / static_cast<float> (fadeSamples);
                sum[c][i] += gain * work[c][i];
            }
    }
}

// Takes set-rate samples. A slot emptied here keeps its old position, which install() resets to 0
// on reuse.
void ReverbChain::advanceFades (int count) noexcept
{
    for (auto& f : fading)
    {
        if (f.stage == nullptr)
            continue;

        f.position += count;

        if (f.position < fadeSamples)
            continue;

        auto slot = std::find_if (finished.begin(), finished.end(), [] (const auto& s) { return s == nullptr; });

        // Both hand-back places taken: the stage keeps running at zero gain
        // until one is collected.
        if (slot != finished.end())
            *slot = std::move (f.stage);
    }
}

bool ReverbChain::isSilent (int numChannels) const noexcept
{
    if (isFading() || pending != nullptr || (current != nullptr && ! current->isSilent()) || kickOffset >= 0 || ! crash.isIdle())
        return false;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& ch = channels[static_cast<size_t> (c)];
        if (! ch.down.isSilent() || ! ch.up.isSilent() || ! ch.tone.isSilent() || ! ch.dwell.isSilent()
            || ! ch.preDelay.isSilent() || ! ch.lowCut.isSilent())
            return false;
    }

    return true;
}

void ReverbChain::skip (int numSamples) noexcept
{
    // The running stages stand still while the wet path is skipped, hearing
    // nothing: a stage still catching up takes over as it is, frozen likewise.
    if (pending != nullptr)
        takeOver (pending);

    if (supported)
        skipChunk (std::max (numSamples, 0));
}

void ReverbChain::skipChunk (int numSamples) noexcept
{
    const int setRateCount = channels[0].down.lowRateCountFor (numSamples);
    history.writeSilence (setRateCount);
    placeKick (numSamples);
    crash.skip (setRateCount);

    for (auto& ch : channels)
    {
        ch.down.skip (numSamples);
        ch.up.skip (numSamples);
        ch.preDelay.skip (setRateCount);
    }

    if (current != nullptr)
        current->skip (setRateCount);

    for (auto& f : fading)
        if (f.stage != nullptr)
            f.stage->skip (setRateCount);

    // Unheard fades still end on time, so a waiting stage is not held back.
    advanceFades (setRateCount);
}

std::size_t ReverbChain::getMemoryBytes() const noexcept
{
    std::size_t bytes = 0;

    for (const auto& ch : channels)
        bytes += (ch.hostRate.capacity() + ch.setRate.capacity() + ch.fadeScratch.capacity()) * sizeof (float) + ch.preDelay.getMemoryBytes();

    for (const auto& buffer : catchUp)
        bytes += buffer.capacity() * sizeof (float);

    bytes += history.getMemoryBytes();

    for (const auto* stage : { current.get(), pending.get() })
        if (stage != nullptr)
            bytes += stage->getMemoryBytes();

    for (const auto& f : fading)
        if (f.stage != nullptr)
            bytes += f.stage->getMemoryBytes();

    return bytes;
}
} // namespace emberhollow
