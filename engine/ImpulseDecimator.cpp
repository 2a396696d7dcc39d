#include "engine/ImpulseDecimator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Zeroth-order modified Bessel function of the first kind, by its power series.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    const double quarterSquare = x * x * 0.25;

    for (int k = 1; k < 64 && term > sum * 1e-17; ++k)
    {
        term *= quarterSquare / (static_cast<double> (k) * static_cast<double> (k));
        sum += term;
    }

    return sum;
}

// sinc at an exact multiple of 1/D: integer arguments give exact 0 and 1.
double sincAt (int numerator, int denominator)
{
    if (numerator == 0)
        return 1.0;

    if (numerator % denominator == 0)
        return 0.0;

    const double x = static_cast<double> (numerator) / static_cast<double> (denominator);
    const double pi = 3.14159265358979323846;
    return std::sin (pi * x) / (pi * x);
}

template <int D>
struct KaiserSincTaps
{
    static constexpr int order = 20 * D;
    std::array<float, order + 1> h {};

    KaiserSincTaps()
    {
        const double beta = 5.0;
        const double norm = besselI0 (beta);

        for (int n = 0; n <= order; ++n)
        {
            const double t = static_cast<double> (2 * n - order) / static_cast<double> (order);
            const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - t * t))) / norm;
            h[static_cast<size_t> (n)] = static_cast<float> (sincAt (n - order / 2, D) * window);
        }
    }
};

// Built when the module loads, so a reload on the audio thread computes nothing.
const KaiserSincTaps<2> tapsForTwo;
const KaiserSincTaps<3> tapsForThree;
const KaiserSincTaps<4> tapsForFour;
} // namespace

const float* ImpulseDecimator::decimatorTaps2() noexcept { return tapsForTwo.h.data(); }
const float* ImpulseDecimator::decimatorTaps3() noexcept { return tapsForThree.h.data(); }
const float* ImpulseDecimator::decimatorTaps4() noexcept { return tapsForFour.h.data(); }

int ImpulseDecimator::tapsFor (int decimationFactor) noexcept
{
    return decimationFactor == 3 || decimationFactor == 4 ? 20 * decimationFactor : 40;
}

void ImpulseDecimator::init (int decimationFactor) noexcept
{
    factor = decimationFactor;
    numTaps = tapsFor (decimationFactor);
    coefficients = numTaps == 60 ? decimatorTaps3() : numTaps == 80 ? decimatorTaps4() : decimatorTaps2();

    std::fill (history, history + maxTaps, 0.0f);
}

void ImpulseDecimator::process (const float* input, float* output, int inputLength) noexcept
{
    // A factor below 1 cannot step through the input; treat it as 1.
    const int step = std::max (1, factor);
    const float* h = coefficients != nullptr ? coefficients : decimatorTaps2();

    for (int m = 0; static_cast<long long> (m) * step < inputLength; ++m)
    {
        const int centre = m * step;
        float sum = 0.0f;

        for (int k = 0; k <= numTaps; ++k)
        {
            const int j = centre - k;
            const float x = j >= 0 ? input[j] : history[numTaps + j];
            sum += h[k] * x;
        }

        output[m] = sum;
    }
}
