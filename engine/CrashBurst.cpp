#include "engine/CrashBurst.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
// A bounce is over once its envelope is this far down (-80 dB).
constexpr float endLevel = 1.0e-4f;
constexpr double rumbleCutHz = 60.0;
constexpr float referenceDecayMs = 5.0f;
constexpr double referenceBrightnessHz = 5000.0;

// Mixes a seed and a crash number into a generator's seed (never 0, which
// xorshift cannot leave).
std::uint32_t mixed (std::uint32_t seed, std::uint32_t number) noexcept
{
    std::uint32_t h = seed ^ (number * 0x9e3779b9u);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h == 0 ? 0x6d2b79f5u : h;
}
} // namespace

void CrashBurst::Random::seed (std::uint32_t s) noexcept
{
    state = s == 0 ? 1u : s;
}

std::uint32_t CrashBurst::Random::next() noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float CrashBurst::Random::uniform() noexcept
{
    return static_cast<float> (next() >> 8) * (1.0f / 16777216.0f);
}

void CrashBurst::prepare (int rate, std::uint32_t seed) noexcept
{
    sampleRate = rate > 0 ? rate : 44100;
    baseSeed = seed;
    crashCount = 0;
    pendingOffset = -1;
    sounding = false;
    highPassCoefficient = static_cast<float> (1.0 / (1.0 + twoPi * rumbleCutHz / sampleRate));
}

void CrashBurst::trigger (int offset, float strength) noexcept
{
    if (! (strength > 0.0f))
        return;

    pendingOffset = std::max (offset, 0);
    pendingStrength = strength;
}

// Draws the details of a new burst.
void CrashBurst::start() noexcept
{
    random.seed (mixed (baseSeed, crashCount++));

    const float ms = static_cast<float> (sampleRate) / 1000.0f;
    attackSamples = std::max (1, static_cast<int> (random.between (0.2f, 0.6f) * ms));
    bounceCount = 3 + static_cast<int> (random.next() % (maxBounces - 2));

    float level = 1.0f, energy = 0.0f;
    int at = 0;
    length = 0;

    for (int b = 0; b < bounceCount; ++b)
    {
        const float decaySamples = random.between (2.0f, 9.0f) * ms;
        bounces[b] = { at, level, std::exp (-1.0f / decaySamples) };
        energy += level * level * decaySamples;
        length = std::max (length, at + attackSamples + static_cast<int> (decaySamples * -std::log (endLevel)));
        at += static_cast<int> (random.between (2.5f, 14.0f) * ms);
        level *= random.between (0.3f, 0.85f);
    }

    // Brighter or duller each time, as the springs hit in other places.
    const double brightnessHz = random.between (2500.0f, 9000.0f);
    lowPassCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * brightnessHz / sampleRate));

    // Every crash of one strength carries the same energy, whatever its
    // details, so that it is as loud in the tank: the bounces' energy and the
    // share of the noise the low-pass keeps are brought to those of a single
    // hit of referenceDecayMs at referenceBrightnessHz.
    const float kept = lowPassCoefficient / (2.0f - lowPassCoefficient);
    const auto referenceCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * referenceBrightnessHz / sampleRate));
    const float referenceKept = referenceCoefficient / (2.0f - referenceCoefficient);
    const float scale = pendingStrength * hitLevel * std::sqrt ((referenceDecayMs * ms * referenceKept) / (energy * kept));

    for (int b = 0; b < bounceCount; ++b)
        bounces[b].level *= scale;

    for (int c = 0; c < maxChannels; ++c)
        lowPass[c] = highPassIn[c] = highPassOut[c] = 0.0f;

    position = 0;
    sounding = true;
}

// The sum of the bounces' envelopes at the current position: each a linear
// rise over the attack, then an exponential decay.
float CrashBurst::envelope() noexcept
{
    float sum = 0.0f;

    for (int b = 0; b < bounceCount; ++b)
    {
        const int age = position - bounces[b].start;

        if (age < 0)
            break;

        if (age < attackSamples)
            sum += bounces[b].level * static_cast<float> (age + 1) / static_cast<float> (attackSamples);
        else
            sum += bounces[b].level * std::pow (bounces[b].decay, static_cast<float> (age - attackSamples));
    }

    return sum;
}

void CrashBurst::process (float* const* samples, int numChannels, int count) noexcept
{
    const int channelCount = std::clamp (numChannels, 0, maxChannels);
    int i = 0;

    while (i < count)
    {
        if (pendingOffset >= 0 && pendingOffset <= i)
        {
            pendingOffset = -1;
            start();
        }

        // Up to the next trigger or the end of the call.
        const int end = pendingOffset >= 0 ? std::min (count, pendingOffset) : count;

        for (; i < end && sounding; ++i)
        {
            const float gain = envelope();

            for (int c = 0; c < maxChannels; ++c)
            {
                // Every channel draws its noise, so a mono and a stereo stream share their crashes' details.
                const float white = random.between (-1.0f, 1.0f);
                lowPass[c] += lowPassCoefficient * (white - lowPass[c]);
                const float high = highPassCoefficient * (highPassOut[c] + lowPass[c] - highPassIn[c]);
                highPassIn[c] = lowPass[c];
                highPassOut[c] = high;

                if (c < channelCount)
                    samples[c][i] += gain * high;
            }

            if (++position >= length)
                sounding = false;
        }

        i = std::max (i, end);
    }

    if (pendingOffset >= 0)
        pendingOffset -= count;
}

void CrashBurst::skip (int count) noexcept
{
    if (pendingOffset >= 0 && pendingOffset < count)
    {
        pendingOffset = -1;
        start();
    }
    else if (pendingOffset >= 0)
    {
        pendingOffset -= count;
    }

    sounding = false;
}
