#pragma once

#include "engine/StateVariableFilter.h"

namespace emberhollow
{
// "Low cut" for one channel of the wet path: a second-order Butterworth
// high-pass (12 dB per octave) from minimumHz to maximumHz, or off.
//
// It runs as a state-variable filter, whose cutoff can move every sample
// without the state jumping. A new cutoff is
// approached along a glide of changeFadeSeconds in log frequency; switching on
// starts the filter from rest at offHz (where it passes the audio band all
// but unchanged) and glides up, and switching off glides down to offHz and
// then cross-fades to the input over the same time (leaving at once would
// still step by the filter's small phase shift there) before the filter leaves
// the path. Off and steady, the samples pass untouched.
//
// Audio thread only; no allocation.
class LowCutFilter
{
public:
    static constexpr float minimumHz = 40.0f;
    static constexpr float maximumHz = 1000.0f;
    // Where the filter joins and leaves the path: low enough to change nothing heard.
    static constexpr float offHz = 5.0f;

    // Clears the state and takes `hz` at once: 0 or less is off, anything
    // else is clamped to minimumHz..maximumHz.
    void prepare (int rate, float hz) noexcept;

    // The cutoff to move to (as prepare() reads it); once per block.
    void setTarget (float hz) noexcept;

    void process (float* samples, int count) noexcept
    {
        if (active)
            filterAndMove (samples, count);
    }

    // first.process (firstSamples, count) and second.process (secondSamples,
    // count), with the same output: two channels sample by sample in one
    // loop, so that their recursions overlap.
    static void processPair (LowCutFilter& first, float* firstSamples, LowCutFilter& second, float* secondSamples, int count) noexcept;

    // Off and steady, or holding nothing but zeros.
    bool isSilent() const noexcept { return ! active || (stepsLeft == 0 && leavingLeft == 0 && filter.isSilent()); }

private:
    static float clampedCutoff (float hz) noexcept;
    void setCutoff (double hz) noexcept;
    // Gliding to a new cutoff, or cross-fading out of the path.
    bool isMoving() const noexcept { return stepsLeft > 0 || leavingLeft > 0; }
    void filterAndMove (float* samples, int count) noexcept;
    void filterSteadily (float* samples, int count) noexcept;
    float step (float sample) noexcept;

    double sampleRate = 44100.0;
    int glideSteps = 882;
    bool active = false;       // the filter is in the path
    float targetHz = 0.0f;     // 0: off
    double cutoffHz = offHz;   // where the glide is now
    double glideFactor = 1.0;  // cutoff ratio per sample while gliding
    int stepsLeft = 0;
    int leavingLeft = 0;       // samples of the cross-fade to the input still to go
    StateVariableFilter filter;
};
} // namespace emberhollow
