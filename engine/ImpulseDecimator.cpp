#include "engine/ImpulseDecimator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace emberhollow
{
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

// The Kaiser window's beta: about 54 dB of stop-band attenuation by Kaiser's design formula.
constexpr double kaiserBeta = 5.0;

template <int D>
struct KaiserSincTaps
{
    static constexpr int order = ImpulseDecimator::orderPerFactor * D;
    std::array<float, order + 1> h {};

    KaiserSincTaps()
    {
        const double norm = besselI0 (kaiserBeta);

        for (int n = 0; n <= order; ++n)
        {
            const double t = static_cast<double> (2 * n - order) / static_cast<double> (order);
            const double window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - t * t))) / norm;
            h[static_cast<size_t> (n)] = static_cast<float> (sincAt (n - order / 2, D) * window);
        }
    }
};

// Built when the module loads, so a reload on the audio thread computes nothing.
const KaiserSincTaps<2> tapsForTwo;
const KaiserSincTaps<4> tapsForFour;
} // namespace

const float* ImpulseDecimator::decimatorTaps2() noexcept { return tapsForTwo.h.data(); }
const float* ImpulseDecimator::decimatorTaps4() noexcept { return tapsForFour.h.data(); }

int ImpulseDecimator::orderFor (int decimationFactor) noexcept
{
    return orderPerFactor * (decimationFactor == 4 ? 4 : 2);
}

void ImpulseDecimator::init (int decimationFactor) noexcept
{
    factor = decimationFactor == 4 ? 4 : 2;
    order = orderFor (factor);
    coefficients = factor == 4 ? decimatorTaps4() : decimatorTaps2();
}

void ImpulseDecimator::process (const float* input, float* output, int inputLength) noexcept
{
    const float* h = coefficients != nullptr ? coefficients : decimatorTaps2();

    for (int m = 0; static_cast<long long> (m) * factor < inputLength; ++m)
    {
        const int centre = m * factor;
        const int lastTap = std::min (order, centre); // the input is silent before its start
        float sum = 0.0f;

        for (int k = 0; k <= lastTap; ++k)
            sum += h[k] * input[centre - k];

        output[m] = sum;
    }
}
} // namespace emberhollow
