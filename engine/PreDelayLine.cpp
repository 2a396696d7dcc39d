#include "engine/PreDelayLine.h"

#include <algorithm>
#include <cmath>

#include "engine/ChangeFade.h"

void PreDelayLine::prepare (int sampleRate, int maximumBlockSize, double seconds)
{
    rate = sampleRate > 0 ? sampleRate : 44100;
    maximumBlock = std::max (maximumBlockSize, 1);
    // A steady call writes its samples before it reads the oldest of them.
    size = static_cast<int> (std::ceil (maxSeconds * rate)) + maximumBlock;
    buffer.assign (static_cast<size_t> (size), 0.0f);
    writeIndex = 0;
    forgetHistory();
    fadeSamples = std::max (1, static_cast<int> (std::lround (changeFadeSeconds * rate)));
    fadePosition = 0;
    targetSeconds = seconds;
    delay = target = next = samplesFor (seconds);
}

int PreDelayLine::samplesFor (double seconds) const noexcept
{
    const double clamped = std::isfinite (seconds) ? std::clamp (seconds, 0.0, maxSeconds) : 0.0;
    return std::min (static_cast<int> (std::lround (clamped * rate)), size - maximumBlock);
}

void PreDelayLine::setTarget (double seconds) noexcept
{
    if (seconds != targetSeconds)
    {
        targetSeconds = seconds;
        target = samplesFor (seconds);
    }
}

void PreDelayLine::write (const float* samples, int count) noexcept
{
    // A history that starts while the signal plays starts with a fade-in, so
    // that the delayed signal does not begin on a step.
    for (; fadingIn >= 0 && count > 0; ++samples, --count)
    {
        const float x = samples[0] * static_cast<float> (fadingIn) / static_cast<float> (fadeSamples);
        fadingIn = fadingIn + 1 < fadeSamples ? fadingIn + 1 : -1;
        store (&x, 1);
    }

    if (count > 0)
        store (samples, count);
}

void PreDelayLine::store (const float* samples, int count) noexcept
{
    const int first = std::min (count, size - writeIndex);
    std::copy_n (samples, first, buffer.data() + writeIndex);
    std::copy_n (samples + first, count - first, buffer.data());
    writeIndex = (writeIndex + count) % size;
    recorded = std::min (size, recorded + count);

    int last = count - 1;
    while (last >= 0 && samples[last] == 0.0f)
        --last;
    zerosWritten = last < 0 ? std::min (size, zerosWritten + count) : count - 1 - last;
}

void PreDelayLine::forgetHistory() noexcept
{
    recorded = zerosWritten = 0;
    fadingIn = -1;
}

void PreDelayLine::stopRecording() noexcept
{
    recorded = zerosWritten = 0;
    fadingIn = 0;
}

float PreDelayLine::read (int age) const noexcept
{
    if (age >= recorded)
        return 0.0f;

    const int index = writeIndex - 1 - age;
    return buffer[static_cast<size_t> (index < 0 ? index + size : index)];
}

void PreDelayLine::delayOrFade (float* samples, int count) noexcept
{
    count = std::min (count, maximumBlock);

    if (fadePosition == 0 && target == delay)
        processSteady (samples, count);
    else
        processFading (samples, count);
}

// The whole call at once: into the ring, and back out of it `delay` older.
void PreDelayLine::processSteady (float* samples, int count) noexcept
{
    if (delay == 0)
        return stopRecording();

    write (samples, count);

    // samples[i] becomes the one written count - 1 - i + delay samples before
    // the latest; those older than the history are zeros.
    const int zeros = std::clamp (count + delay - recorded, 0, count);
    std::fill_n (samples, zeros, 0.0f);

    int from = writeIndex - count - delay + zeros;
    if (from < 0)
        from += size;
    const int head = std::min (count - zeros, size - from);
    std::copy_n (buffer.data() + from, head, samples + zeros);
    std::copy_n (buffer.data(), count - zeros - head, samples + zeros + head);
}

void PreDelayLine::processFading (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (fadePosition == 0 && target != delay)
        {
            next = target;
            fadePosition = 1;
        }

        // A read position of 0 is the input itself (the history may be fading in).
        const float x = samples[i];
        write (&x, 1);
        const float now = delay == 0 ? x : read (delay);

        if (fadePosition == 0)
        {
            samples[i] = now;
            continue;
        }

        const float gain = static_cast<float> (fadePosition) / static_cast<float> (fadeSamples);
        samples[i] = now + gain * ((next == 0 ? x : read (next)) - now);

        if (++fadePosition > fadeSamples)
        {
            delay = next;
            fadePosition = 0;
        }
    }
}

void PreDelayLine::skip (int count) noexcept
{
    // What was skipped is silence; what came before it is not needed again
    // (a steady delay reads only the silence now), so the history starts anew.
    if (count > 0)
        forgetHistory();
}

bool PreDelayLine::isSilent() const noexcept
{
    return fadePosition == 0 && target == delay && (delay == 0 || zerosWritten >= recorded || zerosWritten > delay);
}
