#include "Spectrogram.h"

#include "AudioFiles.h"
#include "PngFileWriter.h"
#include "ShortTimeSpectrum.h"
#include "SpectrogramPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int width = 1000, plotHeight = 260;
constexpr int marginLeft = 72, marginRight = 20, marginTop = 30, marginBottom = 46;
constexpr int panelHeight = marginTop + plotHeight + marginBottom;
constexpr double floorDb = -90.0, lowestHz = 30.0;

// Power per column and bin, of the channels' mean, in dB.
using Cells = std::vector<std::vector<float>>;

Cells analyse (const juce::AudioBuffer<float>& audio, int columns, double seconds, double sampleRate)
{
    std::vector<float> mean (static_cast<size_t> (audio.getNumSamples()), 0.0f);
    const float scale = 1.0f / static_cast<float> (audio.getNumChannels());
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (size_t n = 0; n < mean.size(); ++n)
            mean[n] += scale * audio.getSample (c, static_cast<int> (n));

    ShortTimeSpectrum spectrum;
    Cells cells (static_cast<size_t> (columns), std::vector<float> (ShortTimeSpectrum::bins));

    for (int x = 0; x < columns; ++x)
    {
        const auto centre = static_cast<int> (std::lround ((x + 0.5) / columns * seconds * sampleRate));
        const auto& power = spectrum.powerOfFrame (mean.data(), audio.getNumSamples(), centre - ShortTimeSpectrum::frameSize / 2);

        for (size_t b = 0; b < power.size(); ++b)
            cells[static_cast<size_t> (x)][b] = static_cast<float> (10.0 * std::log10 (power[b] + 1.0e-30));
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

// Frequencies rise on a logarithmic scale from lowestHz at the plot's bottom to half the rate at its top.
SpectrogramPanel panelOf (juce::Rectangle<int> area, const Cells& cells, double loudestDb,
                          const juce::String& title, double seconds, double sampleRate)
{
    SpectrogramPanel panel;
    panel.area = area;
    panel.plot = area.withTrimmedLeft (marginLeft).withTrimmedRight (marginRight).withTrimmedTop (marginTop).withTrimmedBottom (marginBottom);
    panel.title = title;
    panel.seconds = seconds;
    panel.timeStep = timeStep (seconds);
    panel.timeDecimals = panel.timeStep < 1.0 ? 1 : 0;
    panel.floorDb = floorDb;

    const auto plot = panel.plot;
    const double nyquist = sampleRate / 2.0;

    for (double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0 })
    {
        if (hz >= nyquist)
            break;
        const double y = plot.getBottom() - std::log (hz / lowestHz) / std::log (nyquist / lowestHz) * plot.getHeight();
        panel.frequencyTicks.push_back ({ static_cast<int> (std::lround (y)), hertzLabel (hz) });
    }

    panel.levelAt = [&cells, loudestDb, sampleRate, nyquist, height = plot.getHeight()] (int x, int y)
    {
        const double hz = lowestHz * std::pow (nyquist / lowestHz, (height - 0.5 - y) / height);
        const double bin = juce::jlimit (0.0, ShortTimeSpectrum::bins - 1.001, hz / sampleRate * ShortTimeSpectrum::frameSize);
        const auto below = static_cast<size_t> (bin);
        const double above = bin - static_cast<double> (below);
        const auto& column = cells[static_cast<size_t> (x)];
        return (1.0 - above) * column[below] + above * column[below + 1] - loudestDb;
    };

    return panel;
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
        panelOf ({ 0, 0, width, panelHeight }, inputCells, loudest, inputTitle, seconds, sampleRate).draw (g);
        panelOf ({ 0, panelHeight, width, panelHeight }, outputCells, loudest, outputTitle, seconds, sampleRate).draw (g);
    }

    return writeReplacing (file, [&] (const juce::File& temporary) { return writePngFile (temporary, image); }, error);
}
