// emberhollow-phrase: writes a short dry phrase to feed the reverb: plucked
// strings (Karplus-Strong) and a drum hit, synthesised from a fixed seed, so
// every run writes the same file.
//
//   emberhollow-phrase OUT.wav [--rate HZ]
#include "AudioFileWriter.h"
#include "CommandLineReader.h"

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
} // namespace

int main (int argc, char* argv[])
{
    double rate = 44100.0;
    juce::String path;
    bool usable = true;
    CommandLineReader commandLine (CommandLineReader::argumentsOf (argc, argv));

    while (commandLine.next())
    {
        if (commandLine.argument() == "--rate")
            rate = commandLine.number (8000.0, 384000.0, false, "give 8000 to 384000 Hz").value_or (rate);
        else if (path.isEmpty() && ! commandLine.isOption())
            path = commandLine.argument();
        else
            usable = false;
    }

    if (commandLine.error().isNotEmpty())
        std::cerr << "emberhollow-phrase: " << commandLine.error() << "\n";

    if (! usable || path.isEmpty() || commandLine.error().isNotEmpty())
    {
        std::cerr << "usage: emberhollow-phrase OUT.wav [--rate HZ]   (stereo, 24-bit, 3 s)\n";
        return 2;
    }

    juce::AudioBuffer<float> phrase (2, static_cast<int> (3.0 * rate));
    phrase.clear();
    Noise noise;

    // A minor arpeggio up and a fall back, moving across the stereo field.
    const double notes[] = { 220.0, 261.63, 329.63, 440.0, 392.0, 329.63 };
    for (int n = 0; n < 6; ++n)
        pluck (phrase, noise, rate, 0.05 + 0.28 * n, notes[n], 0.45f, 0.25f + 0.1f * static_cast<float> (n));

    drum (phrase, noise, rate, 1.9, 0.5f);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (! writeAudioFile (file, phrase, rate, 24))
    {
        std::cerr << "emberhollow-phrase: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << file.getFullPathName() << " (3 s, stereo, " << rate << " Hz)\n";
    return 0;
}
