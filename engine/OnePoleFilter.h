#pragma once

#include <atomic>

#include "engine/BlockView.h"

// The wet path's tone control: a one-pole low-pass or high-pass run in place.
// The coefficient may be retuned from another thread while the audio thread
// runs the filter; it is read once per block.
class OnePoleFilter
{
public:
    void init (bool isLowPass, int rate, int frequency);
    void setCutoff (int rate, int frequency);
    void process (BlockView view);

    bool isLowPass() const noexcept { return lowPass; }
    float getCoefficient() const noexcept { return coefficient.load (std::memory_order_relaxed); }

private:
    bool lowPass = true;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;
    std::atomic<float> coefficient { 0.0f };
};
