/*
 * Turns streamed audio into one spectrum per picture column, then paints two sets of them as
 * stacked panels. Blocks go to add in playing order, and position counts the samples taken so far,
 * which ties each block to the frames it overlaps. Frames open and close in column order, so the
 * deque's front is the next to complete. After the last block, finish yields the levels that
 * writeSpectrogramPicture draws.
 */
#include "Spectrogram.h"

#include "OutputFormats.h"
#include "ShortTimeSpectrum.h"
#include "SpectrogramPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
constexpr int width = 1000, plotHeight = 260;
constexpr int panelHeight = SpectrogramPanel::marginTop + plotHeight + SpectrogramPanel::marginBottom;
// Each column gets one pixel of plot width, so drawPanel can use x directly as the column index.
static_assert (SpectrogramColumns::columnCount == width - SpectrogramPanel::marginLeft - SpectrogramPanel::marginRight);

// Picks the smallest step that splits the stretch into at most 12 intervals: for 45 s, 2 gives
// 22.5 and 5 gives 9, so 5. Beyond 7200 s it falls back to 1800.
double timeStep (double seconds)
{
    for (double step : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
        if (seconds / step <= 12.0)
            return step;
    return 1800.0;
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<std::vector<float>>& cells, double loudestDb,
                const juce::String& title, double startSeconds, double seconds, double sampleRate)
{
    SpectrogramPanel panel (area, sampleRate);
    panel.title = title;
    panel.startSeconds = startSeconds;
    panel.seconds = seconds;
    panel.timeStep = timeStep (seconds);
    panel.timeDecimals = panel.timeStep < 1.0 ? 1 : 0;
    panel.scaleColoursTo (loudestDb);
    panel.levelAt = [&cells, &panel] (int x, int y) { return panel.levelInColumn (cells[static_cast<size_t> (x)], y); };
    panel.draw (g);
}
} // namespace

SpectrogramColumns::SpectrogramColumns (juce::int64 first, juce::int64 samples)
    : start (first), total (juce::jmax ((juce::int64) 1, samples)),
      columns (static_cast<size_t> (columnCount))
{
}

void SpectrogramColumns::openFramesUpTo (juce::int64 end)
{
    // Column x is centred at (x + 0.5) / columnCount of the way through the stretch.
    for (; nextColumn < columnCount; ++nextColumn)
    {
        // With start 0 and total 84400, column 0 centres on sample 50 and column 1 on 150.
        const auto centre = start + static_cast<juce::int64> (std::llround ((nextColumn + 0.5) / columnCount * static_cast<double> (total)));
        const auto frameStart = centre - ShortTimeSpectrum::frameSize / 2;
        // Starts never decrease with the column, so the first frame beyond end stops the search,
        // and nextColumn resumes there on the next call.
        if (frameStart >= end)
            break;
        // The zeros stand wherever no audio arrives, including before sample 0, where early frames
        // can have a negative start.
        open.push_back ({ nextColumn, frameStart, std::vector<float> (ShortTimeSpectrum::frameSize, 0.0f) });
    }
}

void SpectrogramColumns::add (const juce::AudioBuffer<float>& block, int channels, int samples)
{
    openFramesUpTo (position + samples);
    const float scale = 1.0f / static_cast<float> (channels);

    for (auto& frame : open)
    {
        // The overlap of block and frame in absolute samples, empty if they don't meet. A block at
        // 1000 and a frame at 1200 pair block index 200 with frame index 0.
        const auto first = juce::jmax (position, frame.start), last = juce::jmin (position + samples, frame.start + ShortTimeSpectrum::frameSize);
        for (auto n = first; n < last; ++n)
        {
            float mean = 0.0f;
            for (int c = 0; c < channels; ++c)
                mean += scale * block.getSample (c, static_cast<int> (n - position));
            frame.samples[static_cast<size_t> (n - frame.start)] = mean;
        }
    }

    position += samples;
    while (! open.empty() && open.front().start + ShortTimeSpectrum::frameSize <= position)
    {
        analyse (open.front());
        open.pop_front();
    }
}

const std::vector<std::vector<float>>& SpectrogramColumns::finish()
{
    // The largest possible end opens every remaining column, even those wholly past the audio.
    openFramesUpTo (std::numeric_limits<juce::int64>::max());
    for (const auto& frame : open)
        analyse (frame);
    open.clear();
    return columns;
}

void SpectrogramColumns::analyse (const OpenFrame& frame)
{
    static thread_local ShortTimeSpectrum spectrum;
    const auto& power = spectrum.powerOfFrame (frame.samples.data(), ShortTimeSpectrum::frameSize, 0);

    auto& column = columns[static_cast<size_t> (frame.column)];
    column.resize (power.size());
    for (size_t b = 0; b < power.size(); ++b)
        column[b] = static_cast<float> (ShortTimeSpectrum::decibelsFullScale (power[b]));
}

bool writeSpectrogramPicture (const juce::File& file, const juce::File& destination,
                              const std::vector<std::vector<float>>& input, const juce::String& inputTitle,
                              const std::vector<std::vector<float>>& output, const juce::String& outputTitle,
                              double startSeconds, double seconds, double sampleRate)
{
    // The maximum spans both sets, so peaks of -6 and -2 dB scale both panels to -2.
    double loudest = -300.0;
    for (const auto* cells : { &input, &output })
        for (const auto& column : *cells)
            for (float db : column)
                loudest = std::max (loudest, static_cast<double> (db));

    juce::Image image (juce::Image::RGB, width, 2 * panelHeight, true);
    {
        // The inner scope destroys the Graphics before the image is written, so drawing has ended
        // by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        drawPanel (g, { 0, 0, width, panelHeight }, input, loudest, inputTitle, startSeconds, seconds, sampleRate);
        drawPanel (g, { 0, panelHeight, width, panelHeight }, output, loudest, outputTitle, startSeconds, seconds, sampleRate);
    }

    return outputformats::writePicture (file, destination, image);
}
