/*
 * Filters one channel in place and turns every change of setting into a ramp. prepare() jumps to a
 * setting, while setTarget() only starts ramps of the two coefficients and the three weights.
 * process() then takes a plain loop when nothing moves, or one that advances all five ramps on
 * every sample. lastInput carries the end of one call over to the next setTarget(), which primes a
 * returning filter with it.
 */
#include "engine/ToneStage.h"

#include <algorithm>
#include <cmath>

namespace emberhollow
{
void ToneStage::Ramp::start (float newTarget, int length) noexcept
{
    // Asking again for the same target leaves a ramp under way undisturbed. A new target starts
    // from the present value, even in mid-ramp, so the value does not jump.
    if (newTarget == target)
        return;

    target = newTarget;
    remaining = std::max (length, 1);
    step = (target - value) / static_cast<float> (remaining);
}

float ToneStage::Ramp::next() noexcept
{
    // The last step assigns the target itself, so rounding in the summed steps leaves no
    // remainder. isHeard() relies on this when it compares a weight with exactly zero.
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
    // processMoving() overwrites both filters' coefficients from these ramps, so they must start
    // at the values init() gave.
    lowPassCoefficient.jump (lowPass.getCoefficient());
    highPassCoefficient.jump (highPass.getCoefficient());

    selected = selection;
    for (size_t k = 0; k < weights.size(); ++k)
        weights[k].jump (k == static_cast<size_t> (selection) ? 1.0f : 0.0f);

    lastInput = 0.0f;
}

void ToneStage::setTarget (Selection selection, int newLowPassHz, int newHighPassHz) noexcept
{
    if (newLowPassHz != lowPassHz)
    {
        lowPassHz = newLowPassHz;
        // Started even when the filter is not heard, so that its cutoff is already on the way when
        // it is selected.
        lowPassCoefficient.start (OnePoleFilter::coefficientFor (OnePoleFilter::Kind::lowPass, sampleRate, lowPassHz), transitionSamples);
    }

    if (newHighPassHz != highPassHz)
    {
        highPassHz = newHighPassHz;
        highPassCoefficient.start (OnePoleFilter::coefficientFor (OnePoleFilter::Kind::highPass, sampleRate, highPassHz), transitionSamples);
    }

    // isHeard() must be asked before the weights are started, since a weight with samples
    // remaining counts as heard. A filter still fading out keeps its running state; priming it
    // would make a step.
    if (selection != selected)
    {
        // A filter that has been standing still joins where the signal is.
        if (! isHeard (selection))
        {
            if (selection == Selection::lowPass)
                lowPass.prime (lastInput);
            else if (selection == Selection::highPass)
                highPass.prime (lastInput);
        }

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

bool ToneStage::isHeard (Selection s) const noexcept
{
    const auto& w = weights[static_cast<size_t> (s)];
    // The second test catches a fade-in whose weight is still zero.
    return w.value != 0.0f || w.remaining > 0;
}

void ToneStage::process (float* samples, int count) noexcept
{
    if (count <= 0)
        return;

    // Read now because the samples are overwritten in place, and priming needs the unfiltered
    // value.
    const float last = samples[count - 1];

    if (isMoving())
        processMoving (samples, count);
    else
        processSettled (samples, count);

    lastInput = last;
}

void ToneStage::processSettled (float* samples, int count) noexcept
{
    // With neither filter selected the samples are left untouched.
    if (selected == Selection::lowPass)
        for (int i = 0; i < count; ++i)
            samples[i] = lowPass.process (samples[i]);
    else if (selected == Selection::highPass)
        for (int i = 0; i < count; ++i)
            samples[i] = highPass.process (samples[i]);
}

void ToneStage::processMoving (float* samples, int count) noexcept
{
    // A filter fading out runs to the end of the call even where its weight has
    // reached zero; its state is not used again before it is primed.
    const bool runLowPass = isHeard (Selection::lowPass);
    const bool runHighPass = isHeard (Selection::highPass);

    for (int i = 0; i < count; ++i)
    {
        // Both ramps advance on every sample, also for a filter that is not run, so that they
        // finish together with the time they stand for.
        lowPass.setCoefficient (lowPassCoefficient.next());
        highPass.setCoefficient (highPassCoefficient.next());

        const float x = samples[i];
        const float outputs[3] = { x, runLowPass ? lowPass.process (x) : 0.0f, runHighPass ? highPass.process (x) : 0.0f };
        float sum = 0.0f, total = 0.0f;

        for (size_t k = 0; k < 3; ++k)
        {
            // Suppose a switch from none to low-pass is overtaken halfway by one to high-pass.
            // Half a transition later the weights are 0, 0.25 and 0.5, so the sum is divided by
            // 0.75.
            const float w = weights[k].next();
            sum += w * outputs[k];
            total += w;
        }

        // The weights move at the same pace, so they add up to 1 except while one
        // switch overtakes another; dividing keeps the level steady then too.
        samples[i] = total > 0.0f ? sum / total : x;
    }
}

bool ToneStage::isSilent() const noexcept
{
    // A filter that is not heard may hold an old state, which does not count because it is primed
    // before it is used again.
    return ! isMoving() && lastInput == 0.0f && (! isHeard (Selection::lowPass) || lowPass.isSilent())
        && (! isHeard (Selection::highPass) || highPass.isSilent());
}
} // namespace emberhollow
