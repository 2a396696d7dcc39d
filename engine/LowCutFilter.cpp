#include "engine/LowCutFilter.h"

#include <algorithm>
#include <cmath>

#include "engine/ChangeFade.h"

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

void LowCutFilter::filterAndMove (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (stepsLeft > 0)
        {
            setCutoff (--stepsLeft > 0 ? cutoffHz * glideFactor : (targetHz > 0.0f ? targetHz : offHz));

            // Down at offHz on the way off: a last cross-fade to the input.
            if (stepsLeft == 0 && targetHz == 0.0f)
                leavingLeft = glideSteps;
        }

        const double x = samples[i];
        const double high = filter.process (x).high;

        if (leavingLeft > 0)
        {
            const double share = static_cast<double> (--leavingLeft) / glideSteps;
            samples[i] = static_cast<float> (x + share * (high - x));

            if (leavingLeft == 0)
            {
                // Out of the path: the rest of the call passes as it is.
                active = false;
                filter.reset();
                return;
            }
        }
        else
        {
            samples[i] = static_cast<float> (high);
        }
    }
}
