#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// Test signals and level measurements that every test program shares. Signals
// come from a seed, so a failing case replays exactly.
namespace testsignals
{
constexpr double pi = 3.14159265358979323846;

// Uniform white noise in [-amplitude, amplitude).
inline std::vector<float> noise (int count, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> x (static_cast<size_t> (count));
    for (auto& v : x)
        v = uniform (random);
    return x;
}

// Channels of uniform white noise, one after another from the same seed.
inline std::vector<std::vector<float>> noiseChannels (int channels, int count, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<std::vector<float>> x (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (count)));
    for (auto& channel : x)
        for (auto& v : channel)
            v = uniform (random);
    return x;
}

// amplitude * sin (2 pi f n), with f in cycles per sample.
inline std::vector<float> sine (int count, double cyclesPerSample, double amplitude)
{
    std::vector<float> x (static_cast<size_t> (count));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float> (amplitude * std::sin (2.0 * pi * cyclesPerSample * static_cast<double> (n)));
    return x;
}

// RMS of x[from, to), with `to` clipped to the signal's end; 0 for nothing.
inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
}

// Largest magnitude of a signal of floats or doubles.
template <typename Sample>
double peak (const std::vector<Sample>& x)
{
    double largest = 0.0;
    for (auto v : x)
        largest = std::max (largest, std::abs (static_cast<double> (v)));
    return largest;
}

// Largest |a[i] - b[i]| over the samples both signals have.
template <typename SampleA, typename SampleB>
double largestDifference (const std::vector<SampleA>& a, const std::vector<SampleB>& b)
{
    double largest = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (static_cast<double> (a[i]) - static_cast<double> (b[i])));
    return largest;
}
} // namespace testsignals
