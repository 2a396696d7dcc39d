/*
 * Cuts one frame out of a signal, windows it, transforms it and squares the magnitudes; both
 * buffers are members, so each call overwrites the result of the last.
 */
#include "ShortTimeSpectrum.h"

#include <algorithm>
#include <cmath>

ShortTimeSpectrum::ShortTimeSpectrum()
    : frame (2 * frameSize), // the FFT works in place on twice the frame
      power (bins)
{
}

const std::vector<double>& ShortTimeSpectrum::powerOfFrame (const float* signal, int length, int start)
{
    std::fill (frame.begin(), frame.end(), 0.0f);

    const int first = std::max (0, -start), end = std::min (frameSize, length - start);
    for (int i = first; i < end; ++i)
        frame[static_cast<size_t> (i)] = signal[start + i];

    window.multiplyWithWindowingTable (frame.data(), frameSize);
    fft.performFrequencyOnlyForwardTransform (frame.data());

    for (size_t b = 0; b < power.size(); ++b)
    {
        const double magnitude = frame[b];
        power[b] = magnitude * magnitude;
    }

    return power;
}

double ShortTimeSpectrum::decibelsFullScale (double power)
{
    // The Hann window averages one half and a sine splits over two frequencies, so full scale
    // peaks at 2048 / 4 = 512, squared 262144.
    constexpr double fullScaleSine = (frameSize / 4.0) * (frameSize / 4.0);
    return 10.0 * std::log10 (power / fullScaleSine + 1.0e-30);
}
