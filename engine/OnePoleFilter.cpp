#include "engine/OnePoleFilter.h"

void OnePoleFilter::init (bool isLowPass, int rate, int frequency)
{
    lowPass = isLowPass;
    lastInput = 0.0f;
    lastOutput = 0.0f;
    setCutoff (rate, frequency);
}

void OnePoleFilter::setCutoff (int rate, int frequency)
{
    const float w = static_cast<float> (frequency) * 6.2831855f / static_cast<float> (rate);
    coefficient.store (lowPass ? w / (w + 1.0f) : 1.0f / (w + 1.0f), std::memory_order_relaxed);
}

void OnePoleFilter::process (BlockView view)
{
    const float a = coefficient.load (std::memory_order_relaxed);
    float previousOutput = lastOutput;
    float previousInput = lastInput;

    // The stored output goes through (y + 1) - 1 so that a decaying state lands
    // on zero instead of lingering in denormal range; the sample itself is y.
    if (lowPass)
    {
        for (int i = 0; i < view.numSamples; ++i)
        {
            const float y = ((view.data[i] - previousOutput) * a) + previousOutput;
            view.data[i] = y;
            previousOutput = (y + 1.0f) - 1.0f;
        }
    }
    else
    {
        for (int i = 0; i < view.numSamples; ++i)
        {
            const float x = view.data[i];
            const float y = ((x + previousOutput) - previousInput) * a;
            view.data[i] = y;
            previousInput = x;
            previousOutput = (y + 1.0f) - 1.0f;
        }
    }

    lastOutput = previousOutput;
    lastInput = previousInput;
}
