#pragma once

#include "engine/LinearRamp.h"
#include "engine/StateVariableFilter.h"

namespace emberhollow
{
// "Dwell" for one channel of the wet path at the impulse-response set's rate:
// how hard the signal drives the tank's input stage, from 0 (out of the path:
// the samples pass untouched) to 1 (pushed deep into saturation).
//
// Like a driver transformer, the stage saturates at low frequencies first:
// the signal is split by a second-order low-pass into a low band, which goes
// through the drive and a smooth, slightly asymmetric curve (the asymmetry
// gives even harmonics), and the rest, which passes clean:
//
//   y = x + d (S (L x) - L x),   S (u) = f (G u) / (G f'(0)),   G = maxDrive^d
//
// S has unit gain for small signals, so at low levels the wet keeps its
// level at every setting, and loud low notes are flattened into harmonics
// the spring turns into drip. S is band-limited by first-order antiderivative
// anti-aliasing (the mean of S between consecutive samples), which costs half
// a sample of delay in the low band; together with the low-pass in front of
// the curve, a 5 kHz note folds nothing audible back into the band.
//
// f (v) = w / sqrt (1 + w^2) - f (0) with w = v + bias, whose antiderivative
// is sqrt (1 + w^2) - f (0) v, so the mean between two samples is
// (w1 + w0) / (r1 + r0) - f (0) with r = sqrt (1 + w^2): no difference of
// near-equal numbers, so it runs in single precision, one square root per
// sample, and vectorises. While dwell moves, each sample's w is taken at its
// own drive (the mean is over the path the driven signal takes).
//
// Dwell moves along a linear ramp of changeFadeSeconds, so automation does
// not click. Steady at 0 the stage is idle and its state cleared.
//
// Audio thread only; no allocation.
class DwellDrive
{
public:
    // Drive at dwell 1, as a gain into the curve.
    static constexpr double maxDrive = 32.0;

    // Clears the state and jumps to `dwell` (0..1).
    void prepare (int rate, float dwell) noexcept;

    // The dwell to move to (0..1); once per block. An unchanged value costs nothing.
    void setTarget (float dwell) noexcept;

    void process (float* samples, int count) noexcept
    {
        if (! isIdle())
            drive (samples, count);
    }

    // first.process (firstSamples, count) and second.process (secondSamples,
    // count), with the same output: two channels sample by sample in one
    // loop, so that their recursions overlap.
    static void processPair (DwellDrive& first, float* firstSamples, DwellDrive& second, float* secondSamples, int count) noexcept;

    // Out of the path (dwell steady at 0), or holding nothing but zeros.
    bool isSilent() const noexcept { return isIdle() || (lowBand.isSilent() && lastLow == 0.0f); }

private:
    // Samples handled at a time, in buffers on the stack.
    static constexpr int span = 64;

    bool isIdle() const noexcept { return dwell.isSteady() && dwell.getTarget() == 0.0f; }
    void drive (float* samples, int count) noexcept;
    // Caches G and the curve's scale for this dwell.
    void takeDrive (float newDwell) noexcept;
    void lowPass (const float* samples, float* low, int count) noexcept;
    void shape (float* samples, const float* low, int count) noexcept;
    void applyCurve (float* samples, const float* low, const float* w, const float* d, const float* scale, int count) noexcept;
    void finishCall() noexcept;
    void clearState() noexcept;

    LinearRamp dwell;
    StateVariableFilter lowBand;
    float lastLow = 0.0f;   // the previous low-band sample
    float lastW = 0.0f;     // its point on the curve, w = G u + bias
    float lastRoot = 0.0f;  // sqrt (1 + w^2) there
    float lastDwell = -1.0f; // the dwell whose drive is cached
    float gain = 1.0f;       // G at lastDwell
    float lastScale = 1.0f;  // 1 / (G f'(0)) there
};
} // namespace emberhollow
