#pragma once

namespace emberhollow
{
// Low-pass and decimate an impulse response by D before it is convolved at
// 1/D of its rate. The filter is a Kaiser-windowed sinc (beta 5) with its cutoff
// at the new Nyquist frequency and order N = 20 D (N + 1 taps); it is causal
// and uncompensated, so the output starts N/2 input samples late. Its coefficients
// add up to about D, which keeps the wet level when the convolution runs at the
// lower rate.
class ImpulseDecimator
{
public:
    // N per unit of D: a transition band as narrow, relative to the new
    // Nyquist frequency, at every factor.
    static constexpr int orderPerFactor = 20;

    // Factor 4 uses order 80; any other factor counts as 2 (order 40).
    void init (int decimationFactor) noexcept;

    // N for a factor; the filter delays by N / 2 input samples.
    static int orderFor (int decimationFactor) noexcept;

    // Writes ceil(inputLength / D) samples: output[m] = sum_k h[k] x[m D - k],
    // with silence before the first input sample.
    void process (const float* input, float* output, int inputLength) noexcept;

    int getOrder() const noexcept { return order; }
    const float* getCoefficients() const noexcept { return coefficients; }

    // The two coefficient tables (N + 1 values each).
    static const float* decimatorTaps2() noexcept;
    static const float* decimatorTaps4() noexcept;

private:
    int order = 40;
    int factor = 2;
    const float* coefficients = nullptr;
};
} // namespace emberhollow
