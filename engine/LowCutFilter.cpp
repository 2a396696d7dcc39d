#include "engine/LowCutFilter.h"

#include <algorithm>
#include <cmath>

#include "engine/ChangeFade.h"

namespace emberhollow
{
float LowCutFilter::clampedCutoff (float hz) noexcept
{
    return hz > 0.0f ? std::clamp (hz, minimumHz, maximumHz) : 0.0f;
}

void LowCutFilter::prepare (int rate, float hz) noexcept
{
    sampleRate = rate > 0 ? rate : 44100;
    glideSteps = std::max (1, static_cast<int> (std::lround (changeFadeSeconds * sampleRate)));
    targetHz = clampedCutoff (hz);
    active = targetHz > 0.0f;
    stepsLeft = leavingLeft = 0;
    filter.reset();
    setCutoff (active ? targetHz : offHz);
}

void LowCutFilter::setTarget (float hz) noexcept
{
    const float newTarget = clampedCutoff (hz);

    if (newTarget == targetHz)
        return;

    if (! active)
    {
        filter.reset();
        setCutoff (offHz);
        active = true;
    }

    // On again while leaving: the filter is still at offHz, where its output
    // is all but the input's.
    leavingLeft = 0;

    targetHz = newTarget;
    const double destination = targetHz > 0.0f ? targetHz : offHz;
    glideFactor = std::pow (destination / cutoffHz, 1.0 / glideSteps);
    stepsLeft = glideSteps;
}

void LowCutFilter::setCutoff (double hz) noexcept
{
    cutoffHz = hz;
    filter.setCutoff (hz, sampleRate);
}

// One sample while active (the filter may leave the path on it).
inline float LowCutFilter::step (float sample) noexcept
{
    if (stepsLeft > 0)
    {
        setCutoff (--stepsLeft > 0 ? cutoffHz * glideFactor : (targetHz > 0.0f ? targetHz : offHz));

        // Down at offHz on the way off: a last cross-fade to the input.
        if (stepsLeft == 0 && targetHz == 0.0f)
            leavingLeft = glideSteps;
    }

    const double x = sample;
    const double high = filter.process (x).high;

    if (leavingLeft == 0)
        return static_cast<float> (high);

    const double share = static_cast<double> (--leavingLeft) / glideSteps;

    // Out of the path: what follows passes as it is.
    if (leavingLeft == 0)
    {
        active = false;
        filter.reset();
    }

    return static_cast<float> (x + share * (high - x));
}

// Steady, nothing but the filter: the loop the audio spends its time in.
void LowCutFilter::filterSteadily (float* samples, int count) noexcept
{
    filter.filter (samples, samples, count, StateVariableFilter::Output::high);
}

void LowCutFilter::filterAndMove (float* samples, int count) noexcept
{
    int i = 0;
    for (; i < count && active && isMoving(); ++i)
        samples[i] = step (samples[i]);

    if (active)
    {
        filterSteadily (samples + i, count - i);
        filter.settle();
    }
}

void LowCutFilter::processPair (LowCutFilter& first, float* firstSamples, LowCutFilter& second, float* secondSamples, int count) noexcept
{
    int i = 0;
    for (; i < count && first.active && second.active && (first.isMoving() || second.isMoving()); ++i)
    {
        firstSamples[i] = first.step (firstSamples[i]);
        secondSamples[i] = second.step (secondSamples[i]);
    }

    if (first.active && second.active)
    {
        StateVariableFilter::filterPair (first.filter, firstSamples + i, firstSamples + i, second.filter, secondSamples + i, secondSamples + i,
                                         count - i, StateVariableFilter::Output::high);
        first.filter.settle();
        second.filter.settle();
        return;
    }

    first.process (firstSamples + i, count - i);
    second.process (secondSamples + i, count - i);
}
} // namespace emberhollow
