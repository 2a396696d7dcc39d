// Writes a spectrogram picture and a WAV file of impulse responses from the
// library, so they can be looked at and listened to.
//
//   emberhollow-irview NUMBER|NAME [NUMBER|NAME ...] [--rate 44100|48000] [--png FILE] [--wav FILE]
//
// Several responses are drawn as panels one above the other in one picture;
// --wav takes a single response. Without --png and --wav both are written to
// ir<NN>-<rate>.png / .wav in the current directory.
#include "engine/ImpulseLibrary.h"
#include "HeatColours.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr int panelHeight = 360;
constexpr int left = 70, right = 20, top = 34, bottom = 44;
constexpr double floorDb = -90.0;

int findNumber (const juce::String& text)
{
    if (text.containsOnly ("0123456789"))
        return text.getIntValue();
    for (int k = 0; k < impulseResponseCount; ++k)
        if (text.equalsIgnoreCase (impulseResponseNames[k]))
            return k + 1;
    return 0;
}

// Short-time spectrum in dB relative to the loudest cell: [frame][bin].
std::vector<std::vector<double>> spectrogram (const ImpulseResponseData& response, int frames)
{
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<std::vector<double>> cells ((size_t) frames);
    std::vector<float> buffer (2 * fftSize);
    double loudest = 1.0e-30;
    for (int f = 0; f < frames; ++f)
    {
        const int start = (int) ((double) f * (response.length - fftSize) / juce::jmax (1, frames - 1));
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int i = 0; i < fftSize && start + i < response.length; ++i)
            buffer[(size_t) i] = response.samples[start + i];
        window.multiplyWithWindowingTable (buffer.data(), fftSize);
        fft.performFrequencyOnlyForwardTransform (buffer.data());
        auto& column = cells[(size_t) f];
        column.resize (fftSize / 2);
        for (int b = 0; b < fftSize / 2; ++b)
        {
            column[(size_t) b] = (double) buffer[(size_t) b] * buffer[(size_t) b];
            loudest = std::max (loudest, column[(size_t) b]);
        }
    }
    for (auto& column : cells)
        for (auto& cell : column)
            cell = 10.0 * std::log10 (cell / loudest + 1.0e-30);
    return cells;
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, int number, int rate)
{
    const auto response = findImpulse (rate, number);
    const auto plot = area.withTrimmedLeft (left).withTrimmedRight (right).withTrimmedTop (top).withTrimmedBottom (bottom);
    const double seconds = (double) response.length / rate, nyquist = rate / 2.0;

    const auto cells = spectrogram (response, plot.getWidth());
    juce::Image picture (juce::Image::RGB, plot.getWidth(), plot.getHeight(), false);
    for (int x = 0; x < plot.getWidth(); ++x)
        for (int y = 0; y < plot.getHeight(); ++y)
        {
            const int bin = juce::jmin (fftSize / 2 - 1, (int) ((double) (plot.getHeight() - 1 - y) / plot.getHeight() * fftSize / 2));
            picture.setPixelAt (x, y, heatColour (cells[(size_t) x][(size_t) bin], floorDb));
        }
    g.drawImageAt (picture, plot.getX(), plot.getY());

    g.setColour (juce::Colours::black);
    g.setFont (16.0f);
    g.drawText (juce::String (number) + ": " + impulseResponseNames[number - 1] + "  (" + juce::String (rate) + " Hz, "
                    + juce::String (seconds, 3) + " s)",
                area.withHeight (top).withTrimmedLeft (left), juce::Justification::centredLeft);

    g.setFont (12.0f);
    g.drawRect (plot.expanded (1));
    const double timeStep = seconds > 2.0 ? 0.5 : 0.25;
    for (double t = 0.0; t <= seconds + 1.0e-9; t += timeStep)
    {
        const int x = plot.getX() + (int) std::lround (t / seconds * (plot.getWidth() - 1));
        g.drawVerticalLine (x, (float) plot.getBottom(), (float) plot.getBottom() + 5.0f);
        g.drawText (juce::String (t, 2), x - 25, plot.getBottom() + 6, 50, 14, juce::Justification::centred);
    }
    g.drawText ("time (s)", plot.getX(), plot.getBottom() + 22, plot.getWidth(), 16, juce::Justification::centred);
    for (int hz = 0; hz <= (int) nyquist; hz += 2000)
    {
        const int y = plot.getBottom() - (int) std::lround (hz / nyquist * plot.getHeight());
        g.drawHorizontalLine (y, (float) plot.getX() - 5.0f, (float) plot.getX());
        g.drawText (juce::String (hz / 1000) + "k", plot.getX() - 40, y - 7, 33, 14, juce::Justification::centredRight);
    }
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) area.getX() + 12.0f,
                                                     (float) plot.getCentreY()));
    g.drawText ("frequency (Hz)", area.getX() + 12 - 60, plot.getCentreY() - 8, 120, 16, juce::Justification::centred);
    g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, (float) area.getX() + 12.0f,
                                                     (float) plot.getCentreY()));
}

bool writePng (const juce::File& file, const std::vector<int>& numbers, int rate)
{
    const int width = 1000;
    juce::Image image (juce::Image::RGB, width, panelHeight * (int) numbers.size(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    for (size_t i = 0; i < numbers.size(); ++i)
        drawPanel (g, { 0, (int) i * panelHeight, width, panelHeight }, numbers[i], rate);

    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

bool writeWav (const juce::File& file, int number, int rate)
{
    const auto response = findImpulse (rate, number);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    const float* channels[] = { response.samples };
    return writer->writeFromFloatArrays (channels, 1, response.length);
}

int usage()
{
    std::cerr << "usage: emberhollow-irview NUMBER|NAME [NUMBER|NAME ...] [--rate 44100|48000] [--png FILE] [--wav FILE]\n"
                 "NUMBER is 1 to "
              << impulseResponseCount << "; NAME is a library name such as \"Combo30\".\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<int> numbers;
    int rate = 44100;
    juce::String pngPath, wavPath;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (argument == "--rate" && hasValue)
            rate = juce::String (argv[++i]).getIntValue();
        else if (argument == "--png" && hasValue)
            pngPath = argv[++i];
        else if (argument == "--wav" && hasValue)
            wavPath = argv[++i];
        else if (const int number = findNumber (argument); number >= 1 && number <= impulseResponseCount)
            numbers.push_back (number);
        else
        {
            std::cerr << "not an impulse response or option: " << argument << "\n";
            return usage();
        }
    }
    if (numbers.empty() || (rate != 44100 && rate != 48000) || (wavPath.isNotEmpty() && numbers.size() > 1))
        return usage();

    if (pngPath.isEmpty() && wavPath.isEmpty())
    {
        const auto stem = "ir" + juce::String (numbers.front()).paddedLeft ('0', 2) + "-" + juce::String (rate);
        pngPath = stem + ".png";
        if (numbers.size() == 1)
            wavPath = stem + ".wav";
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (pngPath.isNotEmpty())
    {
        if (! writePng (cwd.getChildFile (pngPath), numbers, rate))
        {
            std::cerr << "cannot write " << pngPath << "\n";
            return 1;
        }
        std::cout << "wrote " << cwd.getChildFile (pngPath).getFullPathName() << "\n";
    }
    if (wavPath.isNotEmpty())
    {
        if (! writeWav (cwd.getChildFile (wavPath), numbers.front(), rate))
        {
            std::cerr << "cannot write " << wavPath << "\n";
            return 1;
        }
        std::cout << "wrote " << cwd.getChildFile (wavPath).getFullPathName() << "\n";
    }
    return 0;
}
