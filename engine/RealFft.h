#pragma once

#include "engine/AlignedFloats.h"

namespace emberhollow
{
// Real-input transform of one power-of-two size N on FFTW (single precision),
// with the spectrum in split form: N/2 + 1 real parts and N/2 + 1 imaginary
// parts in two arrays, the layout the multiply-accumulate loops vectorise best.
//
// The N real samples are transformed as N/2 complex ones (even samples as real
// parts, odd ones as imaginary parts) and the two interleaved half-spectra are
// separated and combined in one pass that also splits real from imaginary
// parts: FFTW's complex transforms planned with FFTW_ESTIMATE run two to three
// times faster than its real-input ones at the sizes used here, and the
// combining pass replaces the pass that would split an interleaved spectrum.
// The transforms go through a scratch array the caller provides (one per
// thread: the plans and tables are shared, the scratch is not).
//
// Neither direction scales: inverse (forward (x)) = N x.
//
// Construction and destruction plan and free FFTW plans under one lock for the
// whole process (FFTW's planner is not thread-safe): not real-time safe.
// forward() and inverse() are real-time safe and may run on several threads at
// once (FFTW's execute functions are thread-safe); every array they get must be
// 64-byte aligned (AlignedFloats), like the arrays the plans were made with.
class RealFft
{
public:
    // size: a power of two >= 2. Throws std::bad_alloc if FFTW cannot plan it.
    explicit RealFft (int size);
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    // Floats the scratch array of forward() and inverse() holds.
    int getScratchSize() const noexcept { return size; }

    // input: size samples, left intact. real, imag: size / 2 + 1 values each.
    void forward (const float* input, float* real, float* imag, float* scratch) const noexcept;

    // real, imag: size / 2 + 1 values each, left intact; their imaginary parts
    // at 0 and size / 2 must be zero (as for any real signal's spectrum).
    // output: size samples.
    void inverse (const float* real, const float* imag, float* output, float* scratch) const noexcept;

private:
    int size;
    AlignedFloats cosines;  // cos (2 pi k / N), k < N/2
    AlignedFloats sines;    // sin (2 pi k / N), k < N/2
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace emberhollow
