#pragma once

#include <cstddef>
#include <vector>

// Double-precision signal measurements for the reverb tests (FFTW underneath).
namespace spectral
{
using Signal = std::vector<double>;

Signal toSignal (const std::vector<float>& samples);

// Keeps only the content between low and high (Hz); an ideal FFT brick wall.
Signal bandLimited (const Signal& signal, double rate, double low, double high);

// Energy of the signal's content between low and high (Hz).
double bandEnergy (const Signal& signal, double rate, double low, double high);

double energy (const Signal& signal);

struct Alignment
{
    int lag = 0;              // b is a delayed by lag samples
    double correlation = 0.0; // normalised, at that lag
};

// The lag in [0, maxLag] at which b best matches a delayed copy of a.
Alignment bestAlignment (const Signal& a, const Signal& b, int maxLag);

// Level of a sine of the given frequency in the signal (amplitude), by projection.
double sineAmplitude (const Signal& signal, double rate, double frequency, size_t from);
} // namespace spectral
