#pragma once

// Low-pass and decimate an impulse response by D before it is convolved at
// 1/D of its rate. The filter is a Kaiser-windowed sinc (beta 5) with its cutoff
// at the new Nyquist frequency and N = 20 D taps; it is causal and
// uncompensated, so the output starts N/2 input samples late. Its coefficients
// add up to about D, which keeps the wet level when the convolution runs at the
// lower rate.
class ImpulseDecimator
{
public:
    // N per unit of D: a transition band as narrow, relative to the new
    // Nyquist frequency, at every factor.
    static constexpr int tapsPerFactor = 20;

    // Factor 3 uses 60 taps, factor 4 uses 80, any other factor 40 (the D = 2 filter).
    void init (int decimationFactor) noexcept;

    // N for a factor; the filter delays by N / 2 input samples.
    static int tapsFor (int decimationFactor) noexcept;

    // Writes ceil(inputLength / D) samples: output[m] = sum_k h[k] x[m D - k],
    // with silence before the first input sample.
    void process (const float* input, float* output, int inputLength) noexcept;

    int getNumTaps() const noexcept { return numTaps; }
    const float* getCoefficients() const noexcept { return coefficients; }

    // The three coefficient tables (N + 1 values each).
    static const float* decimatorTaps2() noexcept;
    static const float* decimatorTaps3() noexcept;
    static const float* decimatorTaps4() noexcept;

private:
    int numTaps = 40;
    int factor = 2;
    const float* coefficients = nullptr;
};
