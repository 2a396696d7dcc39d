// Prints what the whole processor costs: percent of one core per channel of
// real time with 256-sample blocks for each quality, and the time a reload of
// the longest impulse response takes at 48 kHz (the work a change of "type",
// "quality" or "length" puts on the audio thread). Times are the thread's CPU time.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "plugin/PluginProcessor.h"
#include "tests/support/ParameterAccess.h"

namespace
{
// CPU time of the calling thread: what the work costs, without the time the
// thread spent preempted on a busy machine.
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

using parameteraccess::setParameter;

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

struct Cost
{
    double percentPerChannel;
    double worstCallPercent;
    double typicalWorstPercent; // the 99.9th percentile of the calls
};

Cost measureProcessing (int quality, double rate, int block, double seconds)
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, block);
    setParameter (*processor, "quality", static_cast<float> (quality));
    setParameter (*processor, "type", 7.0f);   // a long dub tank
    setParameter (*processor, "length", 1.0f); // all of it
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    // The first block loads the impulse response; time the steady state.
    processor->processBlock (buffer, midi);

    const int blocks = static_cast<int> (seconds * rate / block);
    std::vector<double> runs, calls;

    for (int run = 0; run < 5; ++run)
    {
        double total = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, noise (random));

            const double start = threadSeconds();
            processor->processBlock (buffer, midi);
            const double elapsed = threadSeconds() - start;
            total += elapsed;
            calls.push_back (elapsed);
        }

        runs.push_back (total);
    }

    const double audioSeconds = blocks * block / rate;
    std::sort (calls.begin(), calls.end());
    const double period = block / rate;
    return { 100.0 * median (runs) / (audioSeconds * 2.0), 100.0 * calls.back() / period, 100.0 * calls[calls.size() * 999 / 1000] / period };
}

struct ReloadTime
{
    double medianMs, worstMs;
};

ReloadTime measureReload (int quality, int block)
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, 48000, block);
    setParameter (*processor, "quality", static_cast<float> (quality));
    setParameter (*processor, "type", 19.0f);  // the longest response at 48 kHz
    setParameter (*processor, "length", 1.0f);
    processor->prepareToPlay (48000, block);

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    std::vector<double> times;
    for (int run = 0; run < 15; ++run)
    {
        const double start = threadSeconds();
        processor->reloadImpulseResponse (true);
        times.push_back (1000.0 * (threadSeconds() - start));
    }

    return { median (times), *std::max_element (times.begin(), times.end()) };
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI runtime;

    std::printf ("EmberHollow processor, stereo, \"Dubb king 1\" at full length (3.9 s)\n\n");
    std::printf ("%-22s %8s %8s %22s %18s %18s\n", "configuration", "rate", "block", "CPU % of a core/chan", "worst call % blk", "99.9% call % blk");

    const char* names[] = { "", "Low", "Mid", "High" };
    for (double rate : { 44100.0, 96000.0 })
    {
        for (int quality : { 1, 2, 3 })
        {
            const auto cost = measureProcessing (quality, rate, 256, 10.0);
            std::printf ("quality %-14s %8.0f %8d %22.2f %18.1f %18.1f\n", names[quality], rate, 256, cost.percentPerChannel, cost.worstCallPercent, cost.typicalWorstPercent);
        }
    }

    std::printf ("\nReload of \"Mode 03\" (187,844 samples at 48 kHz), both channels, on the calling thread\n\n");
    std::printf ("%-22s %8s %14s %14s %18s\n", "quality", "block", "median ms", "worst ms", "worst / block");

    for (int quality : { 3, 2, 1 })
    {
        for (int block : { 64, 256, 1024 })
        {
            const auto t = measureReload (quality, block);
            std::printf ("%-22s %8d %14.2f %14.2f %17.1fx\n", names[quality], block, t.medianMs, t.worstMs, t.worstMs / (1000.0 * block / 48000.0));
        }
    }

    return 0;
}
