#include "engine/VectorKernels.h"

// Clones with GCC on x86-64 only: clang 14 leaves the cloned functions
// without a symbol other files can call, and in GCC's sanitizer builds the
// loader runs the clones' resolver before the sanitizer's runtime is ready
// (the program crashes before main).
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define EMBERHOLLOW_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define EMBERHOLLOW_VECTOR_CLONES
#endif

EMBERHOLLOW_VECTOR_CLONES
void multiplySpectra (float* __restrict sumReal, float* __restrict sumImag, const float* __restrict xReal, const float* __restrict xImag,
                      const float* __restrict hReal, const float* __restrict hImag, int bins) noexcept
{
    for (int i = 0; i < bins; ++i)
    {
        sumReal[i] = xReal[i] * hReal[i] - xImag[i] * hImag[i];
        sumImag[i] = xReal[i] * hImag[i] + xImag[i] * hReal[i];
    }
}

EMBERHOLLOW_VECTOR_CLONES
void multiplyAddSpectra (float* __restrict sumReal, float* __restrict sumImag, const float* __restrict xReal, const float* __restrict xImag,
                         const float* __restrict hReal, const float* __restrict hImag, int bins) noexcept
{
    for (int i = 0; i < bins; ++i)
    {
        sumReal[i] += xReal[i] * hReal[i] - xImag[i] * hImag[i];
        sumImag[i] += xReal[i] * hImag[i] + xImag[i] * hReal[i];
    }
}

EMBERHOLLOW_VECTOR_CLONES
void multiplySpectraPlus (float* __restrict productReal, float* __restrict productImag, const float* __restrict xReal,
                          const float* __restrict xImag, const float* __restrict hReal, const float* __restrict hImag,
                          const float* __restrict olderReal, const float* __restrict olderImag, int bins) noexcept
{
    for (int i = 0; i < bins; ++i)
    {
        productReal[i] = olderReal[i] + (xReal[i] * hReal[i] - xImag[i] * hImag[i]);
        productImag[i] = olderImag[i] + (xReal[i] * hImag[i] + xImag[i] * hReal[i]);
    }
}

EMBERHOLLOW_VECTOR_CLONES
void convolveDirect (const float* __restrict taps, int numTaps, const float* __restrict input, float* __restrict output, int numSamples) noexcept
{
    // Tap by tap: the inner loop runs along the samples and vectorises; each
    // output still sums its taps in order.
    for (int i = 0; i < numSamples; ++i)
        output[i] = 0.0f;
    for (int k = 0; k < numTaps; ++k)
    {
        const float tap = taps[k];
        const float* delayed = input - k;
        for (int i = 0; i < numSamples; ++i)
            output[i] += tap * delayed[i];
    }
}

EMBERHOLLOW_VECTOR_CLONES
void addSamples (const float* __restrict input, float* __restrict output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        output[i] += input[i];
}
