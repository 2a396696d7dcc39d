#include "Spectrogram.h"

#include "AudioFiles.h"
#include "HeatColours.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr int width = 1000, plotHeight = 260;
constexpr int marginLeft = 72, marginRight = 20, marginTop = 30, marginBottom = 46;
constexpr int panelHeight = marginTop + plotHeight + marginBottom;
constexpr double floorDb = -90.0, lowestHz = 30.0;

// Power per column and bin, of the channels' mean, in dB.
using Cells = std::vector<std::vector<float>>;

Cells analyse (const juce::AudioBuffer<float>& audio, int columns, double seconds, double sampleRate)
{
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame (2 * fftSize);
    Cells cells (static_cast<size_t> (columns), std::vector<float> (fftSize / 2));
    const float scale = 1.0f / static_cast<float> (audio.getNumChannels());

    for (int x = 0; x < columns; ++x)
    {
        const auto centre = static_cast<int> (std::lround ((x + 0.5) / columns * seconds * sampleRate));
        std::fill (frame.begin(), frame.end(), 0.0f);

        for (int i = 0; i < fftSize; ++i)
        {
            const int n = centre - fftSize / 2 + i;
            if (n >= 0 && n < audio.getNumSamples())
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    frame[static_cast<size_t> (i)] += scale * audio.getSample (c, n);
        }

        window.multiplyWithWindowingTable (frame.data(), fftSize);
        fft.performFrequencyOnlyForwardTransform (frame.data());

        for (int b = 0; b < fftSize / 2; ++b)
        {
            const double magnitude = frame[static_cast<size_t> (b)];
            cells[static_cast<size_t> (x)][static_cast<size_t> (b)] = static_cast<float> (10.0 * std::log10 (magnitude * magnitude + 1.0e-30));
        }
    }

    return cells;
}

double timeStep (double seconds)
{
    for (double step : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0 })
        if (seconds / step <= 12.0)
            return step;
    return 300.0;
}

juce::String hertzLabel (double hz)
{
    return hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + "k" : juce::String (static_cast<int> (hz));
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const Cells& cells, double loudestDb,
                const juce::String& title, double seconds, double sampleRate)
{
    const auto plot = area.withTrimmedLeft (marginLeft).withTrimmedRight (marginRight).withTrimmedTop (marginTop).withTrimmedBottom (marginBottom);
    const double nyquist = sampleRate / 2.0;
    const auto yOf = [&] (double hz) { return plot.getBottom() - std::log (hz / lowestHz) / std::log (nyquist / lowestHz) * plot.getHeight(); };

    juce::Image picture (juce::Image::RGB, plot.getWidth(), plot.getHeight(), false);
    for (int y = 0; y < plot.getHeight(); ++y)
    {
        const double hz = lowestHz * std::pow (nyquist / lowestHz, (plot.getHeight() - 0.5 - y) / plot.getHeight());
        const double bin = juce::jlimit (0.0, fftSize / 2.0 - 1.001, hz / sampleRate * fftSize);
        const auto below = static_cast<size_t> (bin);
        const double above = bin - static_cast<double> (below);

        for (int x = 0; x < plot.getWidth(); ++x)
        {
            const auto& column = cells[static_cast<size_t> (x)];
            const double db = (1.0 - above) * column[below] + above * column[below + 1];
            picture.setPixelAt (x, y, heatColour (db - loudestDb, floorDb));
        }
    }
    g.drawImageAt (picture, plot.getX(), plot.getY());

    g.setColour (juce::Colours::black);
    g.setFont (15.0f);
    g.drawText (title, area.withHeight (marginTop).withTrimmedLeft (marginLeft), juce::Justification::centredLeft);
    g.drawRect (plot.expanded (1));

    g.setFont (12.0f);
    const double step = timeStep (seconds);
    for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
    {
        const int x = plot.getX() + static_cast<int> (std::lround (t / seconds * (plot.getWidth() - 1)));
        g.drawVerticalLine (x, static_cast<float> (plot.getBottom()), static_cast<float> (plot.getBottom()) + 5.0f);
        g.drawText (juce::String (t, step < 1.0 ? 1 : 0), x - 25, plot.getBottom() + 6, 50, 14, juce::Justification::centred);
    }
    g.drawText ("time (s)", plot.getX(), plot.getBottom() + 24, plot.getWidth(), 16, juce::Justification::centred);

    for (double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0 })
    {
        if (hz >= nyquist)
            break;
        const int y = static_cast<int> (std::lround (yOf (hz)));
        g.drawHorizontalLine (y, static_cast<float> (plot.getX()) - 5.0f, static_cast<float> (plot.getX()));
        g.drawText (hertzLabel (hz), plot.getX() - 44, y - 7, 37, 14, juce::Justification::centredRight);
    }

    const auto pivotX = static_cast<float> (area.getX()) + 12.0f, pivotY = static_cast<float> (plot.getCentreY());
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, pivotX, pivotY));
    g.drawText ("frequency (Hz)", static_cast<int> (pivotX) - 60, plot.getCentreY() - 8, 120, 16, juce::Justification::centred);
}
} // namespace

bool writeSpectrogramPng (const juce::File& file,
                          const juce::AudioBuffer<float>& input, const juce::String& inputTitle,
                          const juce::AudioBuffer<float>& output, const juce::String& outputTitle,
                          double sampleRate, juce::String& error)
{
    const double seconds = juce::jmax (input.getNumSamples(), output.getNumSamples()) / sampleRate;
    const int columns = width - marginLeft - marginRight;
    const auto inputCells = analyse (input, columns, seconds, sampleRate);
    const auto outputCells = analyse (output, columns, seconds, sampleRate);

    double loudest = -300.0;
    for (const auto* cells : { &inputCells, &outputCells })
        for (const auto& column : *cells)
            for (float db : column)
                loudest = std::max (loudest, static_cast<double> (db));

    juce::Image image (juce::Image::RGB, width, 2 * panelHeight, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        drawPanel (g, { 0, 0, width, panelHeight }, inputCells, loudest, inputTitle, seconds, sampleRate);
        drawPanel (g, { 0, panelHeight, width, panelHeight }, outputCells, loudest, outputTitle, seconds, sampleRate);
    }

    return writeReplacing (file, [&] (const juce::File& temporary)
    {
        juce::FileOutputStream stream (temporary);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return false;
        stream.flush();
        return stream.getStatus().wasOk();
    }, error);
}
