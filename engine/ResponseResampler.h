#pragma once

#include <vector>

namespace emberhollow
{
// Converts a whole response from one sample rate to another with libsamplerate's
// best sinc converter: flat to 97 % of the lower rate's Nyquist frequency (21.4
// kHz at 44.1 kHz), images and aliases more than 140 dB down, and no delay:
// sample 0 stays at time 0, so the reverb gains no latency. What the filter
// rings ahead of the first sample is cut, as it would be from any recording.
//
// Runs on a background thread (allocates, and converts 4 s of one channel in
// about 150 ms); a response is converted whole in one call.
struct ResponseResampler
{
    // count samples at fromRate become round (count x toRate / fromRate) samples at
    // toRate, and at least one; at equal rates the samples are copied. Empty for a count below 1 or a
    // rate below 1, and when the converter fails.
    static std::vector<float> convert (const float* samples, int count, double fromRate, double toRate);
};
} // namespace emberhollow
