#pragma once

namespace emberhollow
{
// The convolution's inner loops. Each is compiled twice, for AVX2 and for the
// baseline instruction set, and the loader picks the one the processor runs
// (GCC's and clang's target_clones). Both versions add in the same order (no
// fused multiply-add: the build keeps floating-point contraction off), so the
// output does not depend on the machine.
//
// Arrays never overlap (restrict-qualified).

// sum = x * h, bin by bin, for split spectra (real and imaginary arrays).
void multiplySpectra (float* sumReal, float* sumImag, const float* xReal, const float* xImag, const float* hReal, const float* hImag,
                      int bins) noexcept;

// sum += x * h, bin by bin, for split spectra.
void multiplyAddSpectra (float* sumReal, float* sumImag, const float* xReal, const float* xImag, const float* hReal, const float* hImag,
                         int bins) noexcept;

// product = x * h + older, bin by bin, for split spectra.
void multiplySpectraPlus (float* productReal, float* productImag, const float* xReal, const float* xImag, const float* hReal,
                          const float* hImag, const float* olderReal, const float* olderImag, int bins) noexcept;

// output[i] = sum over k < numTaps of taps[k] * input[i - k], for
// i < numSamples: input[-numTaps + 1] up to input[numSamples - 1] are read.
// Each output sums its taps in order k = 0, 1, ...
void convolveDirect (const float* taps, int numTaps, const float* input, float* output, int numSamples) noexcept;

// From the transform Z of M complex points z[m] = x[2m] + i x[2m + 1] to the
// transform X of the 2M real points x, bins 0..M, split into real and
// imaginary parts (RealFft). cosines, sines: cos and sin (pi k / M), k < M.
void separateHalfSpectra (const float* z, const float* cosines, const float* sines, float* real, float* imag, int m) noexcept;

// The way back, times two: from X (bins 0..M, split) to 2 Z, interleaved.
void joinHalfSpectra (const float* real, const float* imag, const float* cosines, const float* sines, float* z, int m) noexcept;

// output[i] += input[i].
void addSamples (const float* input, float* output, int numSamples) noexcept;
} // namespace emberhollow
