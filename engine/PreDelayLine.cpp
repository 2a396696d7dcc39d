#include "engine/PreDelayLine.h"

#include <algorithm>
#include <cmath>

#include "engine/ChangeFade.h"

void PreDelayLine::prepare (int sampleRate, double seconds)
{
    rate = sampleRate > 0 ? sampleRate : 44100;
    size = static_cast<int> (std::ceil (maxSeconds * rate)) + 1;
    buffer.assign (static_cast<size_t> (size), 0.0f);
    writeIndex = 0;
    zerosWritten = size;
    fadeSamples = std::max (1, static_cast<int> (std::lround (changeFadeSeconds * rate)));
    fadePosition = 0;
    delay = target = next = samplesFor (seconds);
}

int PreDelayLine::samplesFor (double seconds) const noexcept
{
    const double clamped = std::isfinite (seconds) ? std::clamp (seconds, 0.0, maxSeconds) : 0.0;
    return std::min (static_cast<int> (std::lround (clamped * rate)), size - 1);
}

void PreDelayLine::setTarget (double seconds) noexcept
{
    target = samplesFor (seconds);
}

void PreDelayLine::write (float x) noexcept
{
    buffer[static_cast<size_t> (writeIndex)] = x;
    writeIndex = writeIndex + 1 == size ? 0 : writeIndex + 1;
    zerosWritten = x == 0.0f ? std::min (zerosWritten + 1, size) : 0;
}

// The sample written samplesAgo samples before the last one.
float PreDelayLine::read (int samplesAgo) const noexcept
{
    int index = writeIndex - 1 - samplesAgo;
    if (index < 0)
        index += size;
    return buffer[static_cast<size_t> (index)];
}

void PreDelayLine::process (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (fadePosition == 0 && target != delay)
        {
            next = target;
            fadePosition = 1;
        }

        write (samples[i]);

        if (fadePosition == 0)
        {
            samples[i] = delay == 0 ? samples[i] : read (delay);
            continue;
        }

        const float gain = static_cast<float> (fadePosition) / static_cast<float> (fadeSamples);
        samples[i] = read (delay) + gain * (read (next) - read (delay));

        if (++fadePosition > fadeSamples)
        {
            delay = next;
            fadePosition = 0;
        }
    }
}

void PreDelayLine::skip (int count) noexcept
{
    // Once the whole buffer holds zeros, skipping costs nothing.
    const int toClear = std::min (count, size - zerosWritten);
    for (int i = 0; i < toClear; ++i)
        write (0.0f);

    writeIndex = static_cast<int> ((writeIndex + static_cast<long long> (count - toClear)) % size);
    zerosWritten = std::min (size, zerosWritten + (count - toClear));
}

bool PreDelayLine::isSilent() const noexcept
{
    return fadePosition == 0 && target == delay && zerosWritten > delay;
}
