// emberhollow-phrase: writes a short dry phrase to feed the reverb: plucked
// strings (Karplus-Strong) and a drum hit, synthesised from a fixed seed, so
// every run writes the same file.
//
//   emberhollow-phrase OUT.wav [--rate HZ] [--seconds S]
#include "AudioFileWriter.h"
#include "CommandLineReader.h"
#include "TemporaryOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
// A small deterministic noise source, independent of the platform's rand().
class Noise
{
public:
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / static_cast<float> (1u << 23) - 1.0f;
    }

private:
    uint32_t state = 0x2545f491u;
};

// A plucked string: a noise burst circulating in a delay line of one period,
// averaged with its neighbour on every pass, which dampens the highs first.
void pluck (juce::AudioBuffer<float>& out, Noise& noise, double rate, double startSeconds, double hz, float gain, float pan)
{
    const auto period = static_cast<size_t> (std::lround (rate / hz));
    std::vector<float> line (period);
    for (auto& x : line)
        x = noise.next();

    const auto start = static_cast<int> (std::lround (startSeconds * rate));
    const int length = juce::jmin (out.getNumSamples() - start, static_cast<int> (1.4 * rate));
    float previous = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const size_t k = static_cast<size_t> (i) % period;
        const float x = line[k];
        line[k] = 0.996f * 0.5f * (x + previous);
        previous = x;

        const float fade = i > length - 2000 ? static_cast<float> (length - i) / 2000.0f : 1.0f;
        out.addSample (0, start + i, gain * (1.0f - pan) * x * fade);
        out.addSample (1, start + i, gain * pan * x * fade);
    }
}

// A drum hit: a sine falling from 150 to 50 Hz with a short noise snap on top.
void drum (juce::AudioBuffer<float>& out, Noise& noise, double rate, double startSeconds, float gain)
{
    const auto start = static_cast<int> (std::lround (startSeconds * rate));
    const int length = juce::jmin (out.getNumSamples() - start, static_cast<int> (0.5 * rate));
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        phase += juce::MathConstants<double>::twoPi * (50.0 + 100.0 * std::exp (-t * 30.0)) / rate;
        const double body = std::sin (phase) * std::exp (-t * 9.0);
        const double snap = noise.next() * std::exp (-t * 60.0) * 0.5;
        const auto x = static_cast<float> (gain * (body + snap) * std::min (1.0, i / 32.0));
        out.addSample (0, start + i, x);
        out.addSample (1, start + i, x);
    }
}
constexpr const char* toolName = "emberhollow-phrase";
constexpr double phraseSeconds = 3.0;

// The phrase, over and over until length samples are written: one copy in
// memory however long the file.
bool writePhrase (const juce::File& file, const juce::File& destination, double rate, juce::int64 length)
{
    juce::AudioBuffer<float> phrase (2, static_cast<int> (phraseSeconds * rate));
    phrase.clear();
    Noise noise;

    // A minor arpeggio up and a fall back, moving across the stereo field.
    const double notes[] = { 220.0, 261.63, 329.63, 440.0, 392.0, 329.63 };
    for (int n = 0; n < 6; ++n)
        pluck (phrase, noise, rate, 0.05 + 0.28 * n, notes[n], 0.45f, 0.25f + 0.1f * static_cast<float> (n));

    drum (phrase, noise, rate, 1.9, 0.5f);

    const auto writer = createAudioFileWriter (file, destination, rate, 2, 24);
    for (juce::int64 done = 0; writer != nullptr && done < length; done += phrase.getNumSamples())
        if (! writer->writeFromAudioSampleBuffer (phrase, 0, static_cast<int> (juce::jmin ((juce::int64) phrase.getNumSamples(), length - done))))
            return false;

    return writer != nullptr;
}
} // namespace

int main (int argc, char* argv[])
{
    const char* const usage = "usage: emberhollow-phrase OUT.wav [--rate HZ] [--seconds S]\n"
                              "\n"
                              "Writes a 3 s stereo phrase (plucked strings and a drum hit, 24-bit WAV), the\n"
                              "same on every run, to feed the reverb.\n"
                              "\n"
                              "  --rate HZ     sample rate, 8000 to 384000 (default 44100)\n"
                              "  --seconds S   repeat the phrase to fill S seconds, 3 to 36000 (default 3),\n"
                              "                for long test files\n"
                              "  --help        print this text and exit\n"
                              "  --version     print the version and exit\n";
    double rate = 44100.0, seconds = phraseSeconds;
    juce::String path;
    CommandLineReader commandLine (CommandLineReader::argumentsOf (argc, argv));

    while (commandLine.next())
    {
        if (const auto answer = commandLine.standardAnswer (toolName, usage))
            return std::cout << *answer, 0;

        if (commandLine.argument() == "--rate")
            rate = commandLine.number (8000.0, 384000.0, false, "give 8000 to 384000 Hz").value_or (rate);
        else if (commandLine.argument() == "--seconds")
            seconds = commandLine.number (phraseSeconds, 36000.0, false, "give 3 to 36000 seconds").value_or (seconds);
        else
            commandLine.takeFile (path, "OUT.wav");
    }

    if (commandLine.error().isEmpty() && path.isEmpty())
        commandLine.fail ("give the OUT.wav to write");

    if (commandLine.error().isNotEmpty())
        return commandLine.reportError (toolName);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (file.isDirectory())
    {
        std::cerr << toolName << ": " << file.getFullPathName() << " is a folder: give a file name in it, such as "
                  << file.getChildFile ("phrase.wav").getFullPathName() << "\n";
        return 1;
    }

    TemporaryOutput::removeTemporariesOnSignals();
    juce::String error;
    const auto length = static_cast<juce::int64> (std::llround (seconds * rate));
    if (! writeFileSafely (file, [&] (const juce::File& temporary) { return writePhrase (temporary, file, rate, length); }, error))
    {
        std::cerr << toolName << ": cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << file.getFullPathName() << " (" << seconds << " s, stereo, " << rate << " Hz)\n";
    return 0;
}
