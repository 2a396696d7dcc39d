#pragma once

#include <cmath>

namespace emberhollow
{
// How the host rate and the "quality" setting map onto the rates the reverb
// runs at. The host rate is brought down by the smallest F of 1, 2, 4 and 8
// that leaves at most 48 kHz: the set rate, at which the responses are
// prepared and the tone stage runs. The stored impulse responses exist at
// 44100 and 48000 Hz; at any other set rate they are converted to it when a
// stage is built. The quality setting then reduces the convolution rate by a
// further f.
//
//   8 ... 48 kHz        F 1   the set rate is the host rate
//   48 ... 96 kHz       F 2   88.2 and 96 kHz run at 44.1 and 48; 64 kHz at 32
//   96 ... 192 kHz      F 4   176.4 and 192 kHz run at 44.1 and 48
//   192 ... 384 kHz     F 8   352.8 and 384 kHz run at 44.1 and 48
//
// So no rate convolves at more than 48 kHz, and a rate between two of the
// common ones never costs more than the higher of them.

inline constexpr double lowestHostRate = 8000.0;
inline constexpr double highestHostRate = 384000.0;
inline constexpr int highestSetRate = 48000;
// The lowest rate "quality" brings the convolution down to: below it, lower
// qualities run at the rate of the next higher one (so at 11.025 kHz and
// below every quality convolves at the set rate). 8 kHz lets Low at 32 kHz
// convolve at 8, so it costs no more than Low at 44.1 kHz (at 11.025).
inline constexpr int lowestConvolutionRate = 8000;

// The rates hosts commonly run at, from the lowest to the highest supported:
// what the tests and the benchmark go through (every rate between works too).
inline constexpr double commonHostRates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0,
                                              48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };

inline bool isSupportedHostRate (double hostRate) noexcept
{
    return hostRate >= lowestHostRate && hostRate <= highestHostRate;
}

// F: the smallest of 1, 2, 4 and 8 that brings the host rate to 48 kHz or
// less (1 for a rate outside the supported range).
inline int hostRateFactorFor (double hostRate) noexcept
{
    if (! isSupportedHostRate (hostRate))
        return 1;

    int factor = 1;
    while (factor < 8 && hostRate > highestSetRate * factor)
        factor *= 2;
    return factor;
}

// The set rate at a host rate: the host rate divided by F, to the nearest hertz
// (44100 at an unsupported rate).
inline int impulseSetRateFor (double hostRate) noexcept
{
    if (! isSupportedHostRate (hostRate))
        return 44100;

    return static_cast<int> (std::lround (hostRate / hostRateFactorFor (hostRate)));
}

// The stored set a set rate's responses come from: the 44.1 kHz one for its
// own family (11025, 22050, 44100), the 48 kHz one for every other rate.
inline int storedSetRateFor (int setRate) noexcept
{
    return setRate % 11025 == 0 ? 44100 : 48000;
}

// f: quality 1 ("Low") runs the convolution at a quarter of the set rate,
// 2 ("Mid") at half, 3 ("High") at the full rate; anything else counts as 1.
// At low set rates f shrinks so the convolution stays at lowestConvolutionRate
// or above.
inline int qualityFactorFor (int quality, int setRate) noexcept
{
    int factor = quality == 2 ? 2 : (quality == 3 ? 1 : 4);

    while (factor > 1 && setRate / factor < lowestConvolutionRate)
        factor /= 2;
    return factor;
}
} // namespace emberhollow
