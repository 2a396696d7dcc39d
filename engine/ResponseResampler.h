#pragma once

#include <vector>

// Converts a whole response from one sample rate to another with libsoxr at its
// very-high-quality setting, linear phase, in double precision: flat (within
// 0.01 dB) to 91.3 % of the lower rate's Nyquist frequency (20.1 kHz at 44.1
// kHz), images and aliases more than 150 dB down. The filter's delay is taken
// out, so sample 0 stays at time 0; what the filter rings ahead of the first
// sample is cut, as it would be from any recording.
//
// Runs on a background thread (allocates, and converts a 4 s response in a few
// milliseconds); a response is converted whole in one call.
namespace ResponseResampler
{
// count samples at fromRate become round (count x toRate / fromRate) samples at
// toRate; at equal rates the samples are copied. Empty for a count below 1 or a
// rate below 1, and when libsoxr fails.
std::vector<double> convert (const float* samples, int count, double fromRate, double toRate);
} // namespace ResponseResampler
