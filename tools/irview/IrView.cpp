// Writes a spectrogram picture and a WAV file of impulse responses from the
// library, so they can be looked at and listened to.
//
//   emberhollow-irview NUMBER|NAME [NUMBER|NAME ...] [--rate 44100|48000] [--png FILE] [--wav FILE]
//
// Several responses are drawn as panels one above the other in one picture;
// --wav takes a single response. Without --png and --wav both are written to
// ir<NN>-<rate>.png / .wav in the current directory.
#include "AudioFileWriter.h"
#include "CommandLineReader.h"
#include "ImpulseResponseLookup.h"
#include "NumberText.h"
#include "PngFileWriter.h"
#include "ShortTimeSpectrum.h"
#include "SpectrogramPanel.h"
#include "engine/ImpulseLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr int width = 1000, panelHeight = 360;
constexpr int left = 70, right = 20, top = 34, bottom = 44;
constexpr double floorDb = -90.0;

// Short-time spectrum in dB relative to the loudest cell: [frame][bin]. The
// frames spread evenly from the response's start to its end.
std::vector<std::vector<double>> spectrogram (const ImpulseResponseData& response, int frames)
{
    ShortTimeSpectrum spectrum;
    std::vector<std::vector<double>> cells ((size_t) frames);
    double loudest = 1.0e-30;
    for (int f = 0; f < frames; ++f)
    {
        const int start = (int) ((double) f * (response.length - ShortTimeSpectrum::frameSize) / juce::jmax (1, frames - 1));
        cells[(size_t) f] = spectrum.powerOfFrame (response.samples, response.length, start);
        for (double power : cells[(size_t) f])
            loudest = std::max (loudest, power);
    }
    for (auto& column : cells)
        for (auto& cell : column)
            cell = 10.0 * std::log10 (cell / loudest + 1.0e-30);
    return cells;
}

// Frequencies rise linearly from 0 at the plot's bottom to half the rate at its top.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, int number, int rate)
{
    const auto response = findImpulse (rate, number);
    const double seconds = (double) response.length / rate, nyquist = rate / 2.0;

    SpectrogramPanel panel;
    panel.area = area;
    panel.plot = area.withTrimmedLeft (left).withTrimmedRight (right).withTrimmedTop (top).withTrimmedBottom (bottom);
    panel.title = juce::String (number) + ": " + impulseResponseNames[number - 1] + "  (" + juce::String (rate) + " Hz, "
                + juce::String (seconds, 3) + " s)";
    panel.titleFontHeight = 16.0f;
    panel.seconds = seconds;
    panel.timeStep = seconds > 2.0 ? 0.5 : 0.25;
    panel.timeDecimals = 2;
    panel.floorDb = floorDb;

    const auto plot = panel.plot;
    for (int hz = 0; hz <= (int) nyquist; hz += 2000)
        panel.frequencyTicks.push_back ({ plot.getBottom() - (int) std::lround (hz / nyquist * plot.getHeight()), juce::String (hz / 1000) + "k" });

    const auto cells = spectrogram (response, plot.getWidth());
    panel.levelAt = [&cells, height = plot.getHeight()] (int x, int y)
    {
        const int bin = juce::jmin (ShortTimeSpectrum::bins - 1, (int) ((double) (height - 1 - y) / height * ShortTimeSpectrum::frameSize / 2));
        return cells[(size_t) x][(size_t) bin];
    };
    panel.draw (g);
}

bool writePng (const juce::File& file, const std::vector<int>& numbers, int rate)
{
    juce::Image image (juce::Image::RGB, width, panelHeight * (int) numbers.size(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        for (size_t i = 0; i < numbers.size(); ++i)
            drawPanel (g, { 0, (int) i * panelHeight, width, panelHeight }, numbers[i], rate);
    }
    return writePngFile (file, image);
}

bool writeWav (const juce::File& file, int number, int rate)
{
    const auto response = findImpulse (rate, number);
    juce::AudioBuffer<float> samples (1, response.length);
    samples.copyFrom (0, 0, response.samples, response.length);
    return writeAudioFile (file, samples, rate, 32);
}

int usage (const juce::String& problem)
{
    if (problem.isNotEmpty())
        std::cerr << problem << "\n";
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
    CommandLineReader commandLine (CommandLineReader::argumentsOf (argc, argv));
    while (commandLine.next())
    {
        const auto argument = commandLine.argument();
        if (argument == "--rate")
        {
            if (const auto value = commandLine.value())
                rate = parseWholeNumber (*value).value_or (0);
        }
        else if (argument == "--png" || argument == "--wav")
        {
            if (const auto value = commandLine.value())
                (argument == "--png" ? pngPath : wavPath) = *value;
        }
        else if (const auto lookup = ImpulseResponseLookup::find (argument); lookup.number)
            numbers.push_back (*lookup.number);
        else
            commandLine.fail ("not an impulse response or option: " + argument
                              + (lookup.closeNames.isEmpty() ? juce::String() : " (close names: " + lookup.closeNames.joinIntoString (", ") + ")"));
    }
    if (commandLine.error().isNotEmpty())
        return usage (commandLine.error());
    if (numbers.empty() || (rate != 44100 && rate != 48000) || (wavPath.isNotEmpty() && numbers.size() > 1))
        return usage ({});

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
