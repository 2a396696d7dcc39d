// Prints what the whole processor costs, stereo at 48 kHz with the longest
// response ("Mode 03", 3.9 s) at full length, for each quality:
//  - percent of one core per channel for steady 64/256/1024-sample blocks and
//    a pattern of varying sizes, beside one zita-convolver engine on the same
//    response (the quality's processing rate) in the same run;
//  - the worst call and the 99.9th percentile, as a percentage of that call's
//    own block period (thread CPU time: the work done in the call);
//  - the cost on digital silence, the bytes an instance holds, and the time
//    from a change of "type" to the new response sounding.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/ImpulsePreparation.h"
#include "plugin/PluginProcessor.h"
#include "tools/common/ParameterAccess.h"
#include "ZitaReference.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int longestType = 19; // "Mode 03", 187,844 samples at 48 kHz

double clockSeconds (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

// The calling thread's CPU time: what a call costs, without preemption.
double threadSeconds() { return clockSeconds (CLOCK_THREAD_CPUTIME_ID); }
// All threads' CPU time: helper threads included.
double processSeconds() { return clockSeconds (CLOCK_PROCESS_CPUTIME_ID); }

using parameteraccess::setParameter;

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

struct Cost
{
    double percentPerChannel = 0;
    double worstCallPercent = 0;  // of the mean call's period
    double percentile999 = 0;
    double worstCallMicroseconds = 0;
};

// Times calls whose sizes cycle through `pattern`; `call (n)` processes n samples.
template <typename Call>
Cost timeCalls (const std::vector<int>& pattern, int channels, double seconds, Call&& call)
{
    const long total = static_cast<long> (seconds * rate);
    std::vector<double> runs, calls;
    long samples = 0;

    for (int run = 0; run < 3; ++run)
    {
        const double start = processSeconds();
        size_t next = 0;

        for (long done = 0; done < total;)
        {
            const int n = pattern[next++ % pattern.size()];
            const double before = threadSeconds();
            call (n);
            calls.push_back (threadSeconds() - before);
            done += n;
            samples += n;
        }

        runs.push_back ((processSeconds() - start) / (static_cast<double> (total) / rate));
    }

    // Against the mean call's period: for steady blocks the block period; for a
    // pattern, a short call's own period would make a microsecond look large.
    std::sort (calls.begin(), calls.end());
    const double meanPeriod = static_cast<double> (samples) / static_cast<double> (calls.size()) / rate;
    return { 100.0 * median (runs) / channels, 100.0 * calls.back() / meanPeriod, 100.0 * calls[calls.size() * 999 / 1000] / meanPeriod,
             1.0e6 * calls.back() };
}

std::unique_ptr<EmberHollowReverbAudioProcessor> makeProcessor (int quality, int maximumBlock)
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, maximumBlock);
    setParameter (*processor, "quality", static_cast<float> (quality));
    setParameter (*processor, "type", static_cast<float> (longestType));
    setParameter (*processor, "length", 1.0f);
    setParameter (*processor, "mix", 0.5f);
    processor->prepareToPlay (rate, maximumBlock);
    return processor;
}

Cost measureProcessor (int quality, const std::vector<int>& pattern, bool silent)
{
    const int maximum = *std::max_element (pattern.begin(), pattern.end());
    auto processor = makeProcessor (quality, maximum);
    juce::AudioBuffer<float> buffer (2, maximum);
    juce::MidiBuffer midi;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    auto call = [&] (int n)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        if (silent)
            block.clear();
        else
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, noise (random));
        processor->processBlock (block, midi);
    };

    // Let the builds the settings asked for settle, and (for silence) the tail ring out.
    for (int i = 0; i < static_cast<int> (5.0 * rate) / maximum; ++i)
        call (maximum);

    return timeCalls (pattern, 2, silent ? 5.0 : 3.0, call);
}

Cost measureZita (int quality, int block)
{
    const auto prepared = prepareImpulse (48000, quality, longestType, 1.0f);
    const int engineBlock = std::max (1, block / prepared.factor);
    ZitaReference zita (prepared.samples, engineBlock);
    std::vector<float> samples (static_cast<size_t> (engineBlock));
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    // Times are per host block: the engine at 1/f of the rate runs once per block.
    return timeCalls ({ block }, 1, 3.0, [&] (int)
    {
        for (auto& v : samples)
            v = noise (random);
        zita.process (samples.data());
    });
}

struct ChangeTime
{
    double medianMs, worstMs;
};

// Wall time from a change of "type" to the block whose output carries the new
// response, with the audio thread paced as a host's would be (64-sample blocks).
ChangeTime measureTypeChange (int quality)
{
    constexpr int block = 64;
    auto processor = makeProcessor (quality, block);
    processor->setNonRealtime (false);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<double> times;
    const auto period = std::chrono::microseconds (static_cast<int> (1.0e6 * block / rate));

    for (int change = 0; change < 12; ++change)
    {
        const int type = change % 2 == 0 ? longestType - 1 : longestType;
        const auto start = std::chrono::steady_clock::now();
        setParameter (*processor, "type", static_cast<float> (type));
        auto next = start;

        while (processor->getEngineStatus().settings.type != type)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }

        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    return { median (times), *std::max_element (times.begin(), times.end()) };
}
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string word (argv[i]);
        if (word == "--help" || word == "-h")
            return std::printf ("usage: emberhollow-bench-processor\n\n"
                                "Measures the plug-in's processor at each quality and block pattern, beside\n"
                                "zita-convolver, and prints the figures. It takes no options.\n"), 0;
        std::fprintf (stderr, "emberhollow-bench-processor: unknown argument %s (see --help)\n", word.c_str());
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI runtime;
    const char* names[] = { "", "Low", "Mid", "High" };
    const std::vector<std::pair<std::string, std::vector<int>>> patterns = {
        { "64", { 64 } }, { "256", { 256 } }, { "1024", { 1024 } }, { "varying", { 64, 17, 256, 1, 100, 511, 1024 } },
    };

    std::printf ("EmberHollow processor, stereo, 48 kHz, \"Mode 03\" at full length (3.9 s), white noise in\n");
    std::printf ("CPU: %% of one core per channel (all threads); calls: thread CPU time of a call, as %% of the block period\n");
    std::printf ("(of the mean call for the varying pattern 64, 17, 256, 1, 100, 511, 1024) and in microseconds\n\n");
    std::printf ("%-8s %-9s %12s %14s %12s %10s %14s\n", "quality", "blocks", "CPU %/chan", "worst call %", "99.9% call %", "worst us", "zita CPU %");

    for (int quality : { 3, 2, 1 })
    {
        for (const auto& [name, pattern] : patterns)
        {
            const auto cost = measureProcessor (quality, pattern, false);
            std::string zita = "-";
            if (pattern.size() == 1)
            {
                char text[32];
                std::snprintf (text, sizeof (text), "%.3f", measureZita (quality, pattern[0]).percentPerChannel);
                zita = text;
            }
            std::printf ("%-8s %-9s %12.3f %14.1f %12.1f %10.0f %14s\n", names[quality], name.c_str(), cost.percentPerChannel,
                         cost.worstCallPercent, cost.percentile999, cost.worstCallMicroseconds, zita.c_str());
        }
    }

    std::printf ("\nOn digital silence (256-sample blocks, after the tail has rung out)\n");
    for (int quality : { 3, 2, 1 })
        std::printf ("%-8s %10.4f %% of a core per channel\n", names[quality], measureProcessor (quality, { 256 }, true).percentPerChannel);

    std::printf ("\nBytes per instance (stereo, blocks of up to 1024)\n");
    for (int quality : { 3, 2, 1 })
        std::printf ("%-8s %10.1f MB\n", names[quality], makeProcessor (quality, 1024)->getEngineStatus().memoryBytes / 1.0e6);

    std::printf ("\nA change of \"type\" to the new response sounding (64-sample blocks paced in real time, 12 changes)\n");
    for (int quality : { 3, 2, 1 })
    {
        const auto t = measureTypeChange (quality);
        std::printf ("%-8s median %6.1f ms, worst %6.1f ms\n", names[quality], t.medianMs, t.worstMs);
    }

    return 0;
}
