#include "engine/VectorKernels.h"

#include "engine/VectorClones.h"

namespace emberhollow
{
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

namespace
{
// Bins k = 1 + i (low) and M - k (high, stored backwards from the end of the
// pair range) from their Z values, in place: the even samples' spectrum is
// E = (Z[k] + conj Z[M - k]) / 2, the odd samples' O = (Z[k] - conj Z[M - k]) / 2i,
// X[k] = E + exp (-i pi k / M) O and X[M - k] = conj E - exp (i pi k / M) conj O.
inline void separatePairs (float* __restrict lowReal, float* __restrict lowImag, float* __restrict highReal, float* __restrict highImag,
                           const float* __restrict cosines, const float* __restrict sines, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int high = count - 1 - i;
        const float ar = lowReal[i], ai = lowImag[i];
        const float br = highReal[high], bi = highImag[high];
        const float evenReal = 0.5f * (ar + br), evenImag = 0.5f * (ai - bi);
        const float oddReal = 0.5f * (ai + bi), oddImag = 0.5f * (br - ar);
        const float turnedReal = cosines[i] * oddReal + sines[i] * oddImag;
        const float turnedImag = cosines[i] * oddImag - sines[i] * oddReal;
        lowReal[i] = evenReal + turnedReal;
        lowImag[i] = evenImag + turnedImag;
        highReal[high] = evenReal - turnedReal;
        highImag[high] = turnedImag - evenImag;
    }
}
} // namespace

EMBERHOLLOW_VECTOR_CLONES
void separateHalfSpectra (const float* __restrict z, const float* __restrict cosines, const float* __restrict sines, float* __restrict real,
                          float* __restrict imag, int m) noexcept
{
    for (int k = 0; k < m; ++k)
    {
        real[k] = z[2 * k];
        imag[k] = z[2 * k + 1];
    }

    // Bin 0 and bin M from Z[0]; bin M/2 pairs with itself (exp (-i pi / 2) = -i).
    const float dcReal = real[0], dcImag = imag[0];
    real[0] = dcReal + dcImag;
    imag[0] = 0.0f;
    real[m] = dcReal - dcImag;
    imag[m] = 0.0f;
    if (m >= 2)
        imag[m / 2] = -imag[m / 2];

    const int pairs = m / 2 - 1;
    if (pairs > 0)
        separatePairs (real + 1, imag + 1, real + m / 2 + 1, imag + m / 2 + 1, cosines + 1, sines + 1, pairs);
}

EMBERHOLLOW_VECTOR_CLONES
void joinHalfSpectra (const float* __restrict real, const float* __restrict imag, const float* __restrict cosines, const float* __restrict sines,
                      float* __restrict z, int m) noexcept
{
    // 2 E = X[k] + conj X[M - k], 2 O = (X[k] - conj X[M - k]) exp (i pi k / M),
    // 2 Z[k] = 2 E + i 2 O.
    for (int k = 0; k < m; ++k)
    {
        const float xr = real[k], xi = imag[k];
        const float yr = real[m - k], yi = -imag[m - k];
        const float evenReal = xr + yr, evenImag = xi + yi;
        const float differenceReal = xr - yr, differenceImag = xi - yi;
        const float oddReal = differenceReal * cosines[k] - differenceImag * sines[k];
        const float oddImag = differenceReal * sines[k] + differenceImag * cosines[k];
        z[2 * k] = evenReal - oddImag;
        z[2 * k + 1] = evenImag + oddReal;
    }
}

EMBERHOLLOW_VECTOR_CLONES
void addSamples (const float* __restrict input, float* __restrict output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        output[i] += input[i];
}
} // namespace emberhollow
