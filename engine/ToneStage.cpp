#include "engine/ToneStage.h"

#include <algorithm>
#include <cmath>

void ToneStage::Ramp::start (float newTarget, int length) noexcept
{
    if (newTarget == target)
        return;

    target = newTarget;
    remaining = std::max (length, 1);
    step = (target - value) / static_cast<float> (remaining);
}

float ToneStage::Ramp::next() noexcept
{
    if (remaining > 0)
        value = --remaining == 0 ? target : value + step;

    return value;
}

void ToneStage::prepare (int rate, Selection selection, int newLowPassHz, int newHighPassHz) noexcept
{
    sampleRate = std::max (rate, 1);
    transitionSamples = std::max (1, static_cast<int> (std::lround (transitionSeconds * sampleRate)));
    lowPass.init (OnePoleFilter::Kind::lowPass, sampleRate, newLowPassHz);
    highPass.init (OnePoleFilter::Kind::highPass, sampleRate, newHighPassHz);
    lowPassHz = newLowPassHz;
    highPassHz = newHighPassHz;
    lowPassCoefficient.jump (lowPass.getCoefficient());
    highPassCoefficient.jump (highPass.getCoefficient());

    selected = selection;
    for (size_t k = 0; k < weights.size(); ++k)
        weights[k].jump (k == static_cast<size_t> (selection) ? 1.0f : 0.0f);
}

void ToneStage::setTarget (Selection selection, int newLowPassHz, int newHighPassHz) noexcept
{
    if (newLowPassHz != lowPassHz)
    {
        lowPassHz = newLowPassHz;
        lowPassCoefficient.start (OnePoleFilter::coefficientFor (OnePoleFilter::Kind::lowPass, sampleRate, lowPassHz), transitionSamples);
    }

    if (newHighPassHz != highPassHz)
    {
        highPassHz = newHighPassHz;
        highPassCoefficient.start (OnePoleFilter::coefficientFor (OnePoleFilter::Kind::highPass, sampleRate, highPassHz), transitionSamples);
    }

    if (selection != selected)
    {
        selected = selection;
        for (size_t k = 0; k < weights.size(); ++k)
            weights[k].start (k == static_cast<size_t> (selection) ? 1.0f : 0.0f, transitionSamples);
    }
}

bool ToneStage::isMoving() const noexcept
{
    return lowPassCoefficient.remaining > 0 || highPassCoefficient.remaining > 0
        || std::any_of (weights.begin(), weights.end(), [] (const Ramp& w) { return w.remaining > 0; });
}

void ToneStage::process (float* samples, int count) noexcept
{
    if (isMoving())
        processMoving (samples, count);
    else
        processSettled (samples, count);
}

void ToneStage::processSettled (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float low = lowPass.process (x);
        const float high = highPass.process (x);
        samples[i] = selected == Selection::lowPass ? low : selected == Selection::highPass ? high : x;
    }
}

void ToneStage::processMoving (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        lowPass.setCoefficient (lowPassCoefficient.next());
        highPass.setCoefficient (highPassCoefficient.next());

        const float x = samples[i];
        const float outputs[3] = { x, lowPass.process (x), highPass.process (x) };
        float sum = 0.0f, total = 0.0f;

        for (size_t k = 0; k < 3; ++k)
        {
            const float w = weights[k].next();
            sum += w * outputs[k];
            total += w;
        }

        // The weights move at the same pace, so they add up to 1 except while one
        // switch overtakes another; dividing keeps the level steady then too.
        samples[i] = total > 0.0f ? sum / total : x;
    }
}

bool ToneStage::isQuiet() const noexcept
{
    return lowPass.isQuiet() && highPass.isQuiet() && ! isMoving();
}
