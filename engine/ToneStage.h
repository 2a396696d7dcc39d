#pragma once

#include <array>

#include "engine/ChangeFade.h"
#include "engine/OnePoleFilter.h"

namespace emberhollow
{
// The wet path's tone control for one channel: a one-pole low-pass, a one-pole
// high-pass, or neither.
//
// Only the filters being heard run: one when the setting is steady, none when
// it is flat, two while a switch cross-fades from one to the other. A filter
// that comes back into use starts from the state a constant input at the last
// sample's level would have left (so it joins the signal without a step), and
// a new cutoff is approached by a linear ramp of the coefficient. Once settled
// the output is exactly the selected filter's (or the input itself), sample for
// sample.
//
// Audio thread only; no allocation.
class ToneStage
{
public:
    enum class Selection { none = 0, lowPass = 1, highPass = 2 };

    // Length of a cross-fade or coefficient ramp.
    static constexpr double transitionSeconds = changeFadeSeconds;

    // Clears the filters and jumps straight to the given setting.
    void prepare (int rate, Selection selection, int lowPassHz, int highPassHz) noexcept;

    // The setting to move to; called once per block. Unchanged values cost nothing.
    void setTarget (Selection selection, int lowPassHz, int highPassHz) noexcept;

    void process (float* samples, int count) noexcept;

    // True when the filters in use hold zeros, the last input was zero and
    // nothing is moving.
    bool isSilent() const noexcept;

private:
    struct Ramp
    {
        float value = 1.0f, target = 1.0f, step = 0.0f;
        int remaining = 0;

        void start (float newTarget, int length) noexcept;
        void jump (float newTarget) noexcept { value = target = newTarget; remaining = 0; }
        float next() noexcept;
    };

    void processSettled (float* samples, int count) noexcept;
    void processMoving (float* samples, int count) noexcept;
    bool isMoving() const noexcept;
    // Whether a filter (or the unfiltered input) has a share in the output now or during a fade under way.
    bool isHeard (Selection s) const noexcept;

    int sampleRate = 44100;
    int transitionSamples = 882;
    int lowPassHz = 0, highPassHz = 0;
    Selection selected = Selection::none;
    OnePoleFilter lowPass, highPass;
    Ramp lowPassCoefficient, highPassCoefficient;
    std::array<Ramp, 3> weights; // how much of none, low-pass and high-pass is heard
    float lastInput = 0.0f;      // what a filter coming into use is primed with
};
} // namespace emberhollow
