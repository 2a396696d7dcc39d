#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Power spectra of Hann-windowed frames of a mono signal: the analysis behind
// the project's spectrogram pictures. 2048-sample frames resolve about 21 Hz at
// 44.1 kHz while still following a spring's flutter in time.
class ShortTimeSpectrum
{
public:
    static constexpr int order = 11;
    static constexpr int frameSize = 1 << order;
    static constexpr int bins = frameSize / 2;

    ShortTimeSpectrum();

    // Squared magnitude per bin of the frame that starts at sample `start`;
    // samples before 0 or from `length` on count as silence.
    const std::vector<double>& powerOfFrame (const float* signal, int length, int start);

    // A bin's power in dB against the peak bin of a full-scale sine, whose
    // windowed amplitude is a quarter of the frame size; silence gives -300.
    static double decibelsFullScale (double power);

private:
    juce::dsp::FFT fft { order };
    juce::dsp::WindowingFunction<float> window { frameSize, juce::dsp::WindowingFunction<float>::hann, false };
    std::vector<float> frame;
    std::vector<double> power;
};
