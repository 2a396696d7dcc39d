#pragma once

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <vector>

// Double-precision FFTW transforms: the independent reference the tests measure
// spectra with. Link the test program with fftw3 (pkg-config).
namespace fftwreference
{
using Spectrum = std::vector<std::complex<double>>;

enum class Direction { forward, inverse };

// The smallest power of two of at least `length` points.
inline size_t powerOfTwoAtLeast (size_t length)
{
    size_t size = 1;
    while (size < length)
        size *= 2;
    return size;
}

// In place: forward sums with exp(-2 pi i jk / N); the inverse uses exp(+...)
// and divides by N, so that the two round-trip.
inline void transform (Spectrum& data, Direction direction)
{
    auto* buffer = reinterpret_cast<fftw_complex*> (data.data());
    const bool inverse = direction == Direction::inverse;
    fftw_plan plan = fftw_plan_dft_1d (static_cast<int> (data.size()), buffer, buffer, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);

    if (inverse)
        for (auto& v : data)
            v /= static_cast<double> (data.size());
}

// Bins 0 to size / 2 of the real signal, cut or zero-padded to `size` points.
inline Spectrum realSpectrum (const std::vector<double>& signal, size_t size)
{
    std::vector<double> in (size, 0.0);
    std::copy (signal.begin(), signal.begin() + static_cast<std::ptrdiff_t> (std::min (size, signal.size())), in.begin());
    Spectrum out (size / 2 + 1);
    auto plan = fftw_plan_dft_r2c_1d (static_cast<int> (size), in.data(), reinterpret_cast<fftw_complex*> (out.data()), FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);
    return out;
}

// The `size` real points whose bins 0 to size / 2 are `spectrum`, divided by size.
inline std::vector<double> realSignal (Spectrum spectrum, size_t size)
{
    std::vector<double> out (size);
    auto plan = fftw_plan_dft_c2r_1d (static_cast<int> (size), reinterpret_cast<fftw_complex*> (spectrum.data()), out.data(), FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);
    for (auto& x : out)
        x /= static_cast<double> (size);
    return out;
}
} // namespace fftwreference
