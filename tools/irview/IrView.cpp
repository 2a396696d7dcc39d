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
#include "FileClash.h"
#include "ResponseArguments.h"
#include "NumberText.h"
#include "PngFileWriter.h"
#include "ShortTimeSpectrum.h"
#include "SpectrogramPanel.h"
#include "TemporaryOutput.h"
#include "engine/ImpulseLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <vector>

using namespace emberhollow;

namespace
{
constexpr int width = 1000, panelHeight = 360;

// Short-time spectrum in dBFS: [frame][bin]. The frames spread evenly from the
// response's start to its end.
std::vector<std::vector<float>> spectrogram (const ImpulseResponseData& response, int frames)
{
    ShortTimeSpectrum spectrum;
    std::vector<std::vector<float>> cells ((size_t) frames);
    for (int f = 0; f < frames; ++f)
    {
        // Frame 0 starts at sample 0 and the last frame ends with the response: with 5 frames and
        // 1000 samples between those two starts, they begin at 0, 250, 500, 750 and 1000.
        // juce::jmax keeps a single frame from dividing by zero, and multiplying as double avoids
        // the overflow an int product could reach.
        const int start = (int) ((double) f * (response.length - ShortTimeSpectrum::frameSize) / juce::jmax (1, frames - 1));
        for (double power : spectrum.powerOfFrame (response.samples, response.length, start))
            cells[(size_t) f].push_back ((float) ShortTimeSpectrum::decibelsFullScale (power));
    }
    return cells;
}

// The frequency axis and colour scale are those of the render tool's pictures,
// so a response here and its effect there read alike.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, int number, int rate)
{
    const auto response = findImpulse (rate, number);
    const double seconds = (double) response.length / rate;

    SpectrogramPanel panel (area, rate);
    // Response numbers start at 1 and the name array at 0, hence the minus one; a number outside
    // the library would read beyond the array.
    panel.title = juce::String (number) + ": " + impulseResponseNames[number - 1] + "  (" + juce::String (rate) + " Hz, "
                + juce::String (seconds, 3) + " s)";
    panel.titleFontHeight = 16.0f;
    panel.seconds = seconds;
    panel.timeStep = seconds > 2.0 ? 0.5 : 0.25;
    panel.timeDecimals = 2;

    // One frame per pixel column of the plot, so levelAt can use x as an index into the cells
    // without scaling it.
    const auto cells = spectrogram (response, panel.plot.getWidth());
    double loudest = -300.0;
    for (const auto& column : cells)
        for (float db : column)
            loudest = std::max (loudest, (double) db);

    panel.scaleColoursTo (loudest);
    // The captures are references to locals, which works because draw runs before this function
    // returns; the callback must not be kept longer than that.
    panel.levelAt = [&cells, &panel] (int x, int y) { return panel.levelInColumn (cells[(size_t) x], y); };
    panel.draw (g);
}

bool writePng (const juce::File& file, const std::vector<int>& numbers, int rate)
{
    juce::Image image (juce::Image::RGB, width, panelHeight * (int) numbers.size(), true);
    {
        // The graphics context has its own block so that it is destroyed, and its drawing
        // finished, before the image is encoded.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        for (size_t i = 0; i < numbers.size(); ++i)
            drawPanel (g, { 0, (int) i * panelHeight, width, panelHeight }, numbers[i], rate);
    }
    return writePngFile (file, image);
}

// Copies the mono response as stored, neither normalised nor resampled, and labels it with the
// rate of the set it came from.
bool writeWav (const juce::File& file, int number, int rate)
{
    const auto response = findImpulse (rate, number);
    juce::AudioBuffer<float> samples (1, response.length);
    samples.copyFrom (0, 0, response.samples, response.length);
    return writeAudioFile (file, samples, rate, 32);
}

const juce::String usageText =
    "usage: emberhollow-irview NUMBER|NAME [NUMBER|NAME ...] [--rate 44100|48000] [--png FILE] [--wav FILE]\n"
    "\n"
    "Draws the spectrograms of impulse responses of the library, one panel each, and\n"
    "writes a response as a 32-bit float WAV file. NAME is a library name such as\n"
    "\"Combo30\" (any letter case).\n"
    "\n"
    "  --rate 44100|48000    the library set to use (default " + juce::String (responsearguments::defaultRate) + ")\n"
    "  --png FILE            the picture (default, without --png and --wav: irNN-RATE.png)\n"
    "  --wav FILE            one response as audio (default as above: irNN-RATE.wav)\n"
    "  --help                print this text and exit\n"
    "  --version             print the version and exit\n";

// Exit status 2 marks a command line that cannot be used; a failed write ends with 1 instead.
int usage (const juce::String& problem)
{
    std::cerr << "emberhollow-irview: " << problem << " (see --help)\n";
    return 2;
}

// Reports on a write that has already run, since the argument is evaluated before the call. The
// result goes back unchanged so that main can stop on it.
bool write (const juce::File& file, bool written)
{
    if (! written)
        std::cerr << "emberhollow-irview: cannot write " << file.getFullPathName() << "\n";
    else
        std::cout << "wrote " << file.getFullPathName() << "\n";
    return written;
}
} // namespace

int main (int argc, char* argv[])
{
    std::vector<int> numbers;
    int rate = responsearguments::defaultRate;
    juce::String pngPath, wavPath;
    CommandLineReader commandLine (CommandLineReader::argumentsOf (argc, argv));
    while (commandLine.next())
    {
        // Kept in a local because the option's name is compared again after value() has been
        // called, to choose which path receives the value.
        const auto argument = commandLine.argument();
        if (const auto answer = commandLine.standardAnswer ("emberhollow-irview", usageText))
            return std::cout << *answer, 0;

        if (responsearguments::takeRate (commandLine, rate))
            continue;
        if (argument == "--png" || argument == "--wav")
        {
            if (const auto value = commandLine.value())
                (argument == "--png" ? pngPath : wavPath) = *value;
        }
        else
            responsearguments::takeResponse (commandLine, numbers);
    }
    // The reader's own error comes first: a rejected argument can also leave the list empty, and
    // the message below would then hide the cause.
    if (commandLine.error().isNotEmpty())
        return usage (commandLine.error());
    if (numbers.empty())
        return usage ("give the NUMBER or NAME of an impulse response");
    if (wavPath.isNotEmpty() && numbers.size() > 1)
        return usage ("--wav takes one response; give one NUMBER or NAME");

    // Number 5 at 44100 gives ir05-44100.png and ir05-44100.wav. With several responses the stem
    // takes the first number and just the picture is written, as the WAV holds one response.
    if (pngPath.isEmpty() && wavPath.isEmpty())
    {
        const auto stem = "ir" + juce::String (numbers.front()).paddedLeft ('0', 2) + "-" + juce::String (rate);
        pngPath = stem + ".png";
        if (numbers.size() == 1)
            wavPath = stem + ".wav";
    }

    // An empty File marks an output that was not asked for. getChildFile resolves a relative path
    // against the current directory and takes an absolute one as it is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto png = pngPath.isEmpty() ? juce::File() : cwd.getChildFile (pngPath);
    const auto wav = wavPath.isEmpty() ? juce::File() : cwd.getChildFile (wavPath);
    if (png != juce::File() && wav != juce::File())
        if (const auto clash = findClash ({}, { { "--png", png }, { "--wav", wav } }); clash.isNotEmpty())
            return usage (clash);

    TemporaryOutput::removeTemporariesOnSignals();
    juce::ScopedJuceInitialiser_GUI juce;
    // The picture goes first: if it fails the WAV is not attempted, and if the WAV fails the
    // finished picture stays.
    if (png != juce::File() && ! write (png, writePng (png, numbers, rate)))
        return 1;
    if (wav != juce::File() && ! write (wav, writeWav (wav, numbers.front(), rate)))
        return 1;
    return 0;
}
