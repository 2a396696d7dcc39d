// Prints what the whole processor costs, stereo with the library's longest
// response (at 48 kHz) at full length, at every common host rate from 8 to
// 384 kHz, for each quality:
//  - percent of one core per channel for steady 64/256/1024-sample blocks and
//    a pattern of varying sizes, beside one zita-convolver engine on the same
//    response (the quality's processing rate) in the same run;
//  - the worst call and the 99.9th percentile, as a percentage of that call's
//    own block period (thread CPU time: the work done in the call);
//  - the ratios the cost targets are stated in, each beside its target;
//  - the cost on digital silence at every rate, and at 48 kHz the bytes an
//    instance holds and the time from a change of "type" to the new response
//    sounding;
//  - at High and 48 kHz, the player's controls pushed (dwell at its top,
//    pre-delay 100 ms, low cut at 100 Hz) beside neutral settings and zita,
//    in interleaved runs (alone with --player-controls).
#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/ConvolutionStage.h"
#include "engine/ImpulseLibrary.h"
#include "engine/ImpulsePreparation.h"
#include "engine/InputHistory.h"
#include "engine/RateFactors.h"
#include "engine/StagePriming.h"
#include "plugin/PluginProcessor.h"
#include "testsupport/CpuClock.h"
#include "testsupport/ParameterAccess.h"
#include "ZitaReference.h"

using namespace emberhollow;

namespace
{
// The rate the longest response is looked up at, and the type-change test's rate.
constexpr double referenceRate = 48000.0;
// Every common host rate (RateFactors.h); the ones the plug-in passed through
// dry before it converted the built-in responses are measured against the
// common rate above them.
const auto& rates = commonHostRates;

// The dearest response to run: the library's longest at 48 kHz.
const int longestType = []
{
    constexpr int setRate = static_cast<int> (referenceRate);
    int longest = 1;
    for (int type = 2; type <= impulseResponseCount; ++type)
        if (findImpulse (setRate, type).length > findImpulse (setRate, longest).length)
            longest = type;
    return longest;
}();

// Audio each timed run processes: enough for a tenth of a second of work and
// more at the cheapest settings, so that a run is not a few milliseconds that
// a cache miss or an interrupt can double.
constexpr double audioSecondsPerRun = 40.0;
constexpr double zitaAudioSecondsPerRun = 15.0;

using cpuclock::processSeconds;
using cpuclock::threadSeconds;
using parameteraccess::setValue;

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

// Times calls whose sizes cycle through `pattern`; `call (n)` processes n
// samples. The CPU figure comes from runs that read the clock only at their
// ends: reading a thread's CPU clock is a system call here (over a
// microsecond), which would add to every call. The calls are then timed one
// by one in a run of their own.
template <typename Call>
Cost timeCalls (double rate, const std::vector<int>& pattern, int channels, double seconds, int cpuRuns, Call&& call)
{
    const long total = static_cast<long> (seconds * rate);
    std::vector<double> runs, calls;
    long samples = 0;

    for (int run = 0; run <= cpuRuns; ++run)
    {
        const bool timeEachCall = run == cpuRuns;
        const double start = processSeconds();
        size_t next = 0;

        for (long done = 0; done < total;)
        {
            const int n = pattern[next++ % pattern.size()];
            if (timeEachCall)
            {
                const double before = threadSeconds();
                call (n);
                calls.push_back (threadSeconds() - before);
                samples += n;
            }
            else
            {
                call (n);
            }
            done += n;
        }

        if (! timeEachCall)
            runs.push_back ((processSeconds() - start) / (static_cast<double> (total) / rate));
    }

    // Against the mean call's period: for steady blocks the block period; for a
    // pattern, a short call's own period would make a microsecond look large.
    std::sort (calls.begin(), calls.end());
    const double meanPeriod = static_cast<double> (samples) / static_cast<double> (calls.size()) / rate;
    return { 100.0 * median (runs) / channels, 100.0 * calls.back() / meanPeriod, 100.0 * calls[calls.size() * 999 / 1000] / meanPeriod,
             1.0e6 * calls.back() };
}

// White noise the calls copy their input from, as a host copies its tracks'
// audio: made once, so that making it is not timed.
class NoiseSource
{
public:
    explicit NoiseSource (unsigned seed) : samples (1 << 16)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (auto& x : samples)
            x = noise (random);
    }

    void copyTo (float* destination, int n)
    {
        for (int i = 0; i < n;)
        {
            const int run = std::min (n - i, static_cast<int> (samples.size() - position));
            std::copy_n (samples.data() + position, run, destination + i);
            position = (position + static_cast<size_t> (run)) % samples.size();
            i += run;
        }
    }

private:
    std::vector<float> samples;
    size_t position = 0;
};

// The player's controls pushed as the cost target states them, or neutral.
enum class Controls { neutral, pushed };

std::unique_ptr<EmberHollowReverbAudioProcessor> makeProcessor (double rate, int quality, int maximumBlock, Controls controls = Controls::neutral)
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, maximumBlock);
    setValue (*processor, ReverbParameter::quality, static_cast<float> (quality));
    setValue (*processor, ReverbParameter::type, static_cast<float> (longestType));
    setValue (*processor, ReverbParameter::length, 1.0f);
    setValue (*processor, ReverbParameter::mix, 0.5f);
    if (controls == Controls::pushed)
    {
        setValue (*processor, ReverbParameter::dwell, static_cast<float> (declarationOf (ReverbParameter::dwell).maximum));
        setValue (*processor, ReverbParameter::predelay, 100.0f);
        setValue (*processor, ReverbParameter::lowcut, static_cast<float> (lowCutValueOf (100.0)));
    }
    processor->prepareToPlay (rate, maximumBlock);
    return processor;
}

// The median of three instances, each made afresh: where an instance's
// buffers land in memory moves its cost by up to a third on the development
// machine, more than the runs of one instance differ.
Cost measureProcessor (double rate, int quality, const std::vector<int>& pattern, bool silent, Controls controls = Controls::neutral)
{
    const int maximum = *std::max_element (pattern.begin(), pattern.end());
    juce::AudioBuffer<float> buffer (2, maximum);
    juce::MidiBuffer midi;
    NoiseSource noise (3);
    std::vector<Cost> instances;

    for (int instance = 0; instance < 3; ++instance)
    {
        auto processor = makeProcessor (rate, quality, maximum, controls);

        auto call = [&] (int n)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            if (silent)
                block.clear();
            else
                for (int c = 0; c < 2; ++c)
                    noise.copyTo (block.getWritePointer (c), n);
            processor->processBlock (block, midi);
        };

        // Let the builds the settings asked for settle, and (for silence) the tail ring out.
        for (int i = 0; i < static_cast<int> (5.0 * rate) / maximum; ++i)
            call (maximum);

        instances.push_back (timeCalls (rate, pattern, 2, audioSecondsPerRun, 1, call));
    }

    std::sort (instances.begin(), instances.end(), [] (const Cost& a, const Cost& b) { return a.percentPerChannel < b.percentPerChannel; });
    Cost cost = instances[1];
    for (const auto& c : instances)
    {
        cost.worstCallPercent = std::max (cost.worstCallPercent, c.worstCallPercent);
        cost.worstCallMicroseconds = std::max (cost.worstCallMicroseconds, c.worstCallMicroseconds);
        cost.percentile999 = std::max (cost.percentile999, c.percentile999);
    }
    return cost;
}

// One engine on the response the processor convolves at this rate and quality,
// fed the samples one host block becomes at the processing rate. zita-convolver
// takes at least Convproc::MINQUANT (16) samples per call: where a host block
// becomes fewer (Low and Mid at 88.2 kHz and above, 64-sample blocks), it runs
// once every few host blocks on what they gathered, which favours it (a host
// would have to add that much delay).
Cost measureZita (double rate, int quality, int block)
{
    const auto prepared = prepareImpulse (impulseSetRateFor (rate), quality, longestType, 1.0f);
    const int perHostBlock = std::max (1, block / hostRateFactorFor (rate) / prepared.factor);
    const int engineBlock = std::max (perHostBlock, static_cast<int> (Convproc::MINQUANT));
    ZitaReference zita (prepared.samples, engineBlock);
    std::vector<float> samples (static_cast<size_t> (engineBlock));
    NoiseSource noise (5);
    size_t filled = 0;

    // Times are per host block.
    return timeCalls (rate, { block }, 1, zitaAudioSecondsPerRun, 3, [&] (int)
    {
        noise.copyTo (samples.data() + filled, perHostBlock);
        filled += static_cast<size_t> (perHostBlock);

        if (filled == samples.size())
        {
            zita.process (samples.data());
            filled = 0;
        }
    });
}

struct ChangeTime
{
    double medianMs, worstMs;
    double worstCallPercent; // the dearest call from a change until its fade has ended, % of the period
};

// Wall time from a change of "type" to the block whose output carries the new
// response (primed and caught up), with the audio thread paced as a host's
// would be (64-sample blocks of noise), and the dearest call on the way: the
// one that catches the new stage up included.
ChangeTime measureTypeChange (int quality)
{
    constexpr int block = 64;
    constexpr double rate = referenceRate;
    auto processor = makeProcessor (rate, quality, block);
    processor->setNonRealtime (false);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    NoiseSource noise (9);
    std::vector<double> times;
    double worstCall = 0.0;
    const auto period = std::chrono::microseconds (static_cast<int> (1.0e6 * block / rate));
    const int fadeBlocks = static_cast<int> (0.02 * rate) / block + 2;

    auto call = [&]
    {
        for (int c = 0; c < 2; ++c)
            noise.copyTo (buffer.getWritePointer (c), block);
        const double start = threadSeconds();
        processor->processBlock (buffer, midi);
        worstCall = std::max (worstCall, (threadSeconds() - start) * rate / block);
    };

    for (int change = 0; change < 12; ++change)
    {
        const int type = change % 2 == 0 ? (longestType > 1 ? longestType - 1 : 2) : longestType;
        const auto start = std::chrono::steady_clock::now();
        setValue (*processor, ReverbParameter::type, static_cast<float> (type));
        auto next = start;

        for (int after = 0; after < fadeBlocks;)
        {
            call();
            after += processor->getEngineStatus().settings.type == type ? 1 : 0;
            if (after == 1)
                times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    return { median (times), *std::max_element (times.begin(), times.end()), 100.0 * worstCall };
}

// Worker CPU time to prime a stage of the longest response at full length,
// stereo at 48 kHz, with five seconds of noise heard, in ms.
double measurePriming (int quality)
{
    ConvolutionStage::Settings settings;
    settings.setRate = static_cast<int> (referenceRate);
    settings.quality = quality;
    settings.type = longestType;
    settings.length = 1.0f;
    settings.channels = 2;
    settings.maximumBlockSize = 65;

    InputHistory history;
    NoiseSource noise (11);
    std::vector<float> left (4096), right (4096);
    const float* channels[] = { left.data(), right.data() };
    for (int written = 0; written < 5 * settings.setRate; written += 4096)
    {
        noise.copyTo (left.data(), 4096);
        noise.copyTo (right.data(), 4096);
        history.write (channels, 2, 4096);
    }

    std::vector<double> runs;
    for (int run = 0; run < 5; ++run)
    {
        auto stage = std::move (ConvolutionStage::build (settings).stage);
        const double start = threadSeconds();
        StagePriming::primeFromHistory (*stage, history);
        runs.push_back (1000.0 * (threadSeconds() - start));
    }
    return median (runs);
}

// The measured table, by rate, quality and pattern name.
using Results = std::map<double, std::map<int, std::map<std::string, Cost>>>;

// High at 48 kHz with the player's controls pushed and at neutral, beside one
// zita-convolver engine, in interleaved runs so that the machine's drift falls
// on all three alike.
void printPlayerControls()
{
    constexpr int rounds = 3;
    std::printf ("\nThe player's controls at High, 48 kHz: dwell %.0f, pre-delay 100 ms, low cut 100 Hz (\"pushed\") and neutral,\n",
                 declarationOf (ReverbParameter::dwell).maximum);
    std::printf ("medians of %d interleaved runs, %% of one core per channel\n", rounds);
    std::printf ("%-8s %10s %10s %12s %10s %16s\n", "blocks", "neutral", "pushed", "zita CPU %", "pushed x zita", "pushed / neutral");

    for (const int block : { 64, 256, 1024 })
    {
        std::vector<double> neutral, pushed, zitaRuns;
        for (int round = 0; round < rounds; ++round)
        {
            neutral.push_back (measureProcessor (referenceRate, 3, { block }, false, Controls::neutral).percentPerChannel);
            pushed.push_back (measureProcessor (referenceRate, 3, { block }, false, Controls::pushed).percentPerChannel);
            zitaRuns.push_back (measureZita (referenceRate, 3, block).percentPerChannel);
        }
        const double zita = median (zitaRuns);
        std::printf ("%-8d %10.3f %10.3f %12.3f %10.2f%s %16.2f\n", block, median (neutral), median (pushed), zita, median (pushed) / zita,
                     median (pushed) / zita <= 0.3 ? "      " : " missed", median (pushed) / median (neutral));
    }
    std::printf ("(target: pushed at most 0.3x one zita-convolver engine per channel)\n");
}

// Renders neutralRenderSeconds of noise at High, 48 kHz, neutral settings,
// 256-sample blocks, once the reverb is built, timing nothing: for counting
// the instructions the player's controls take at neutral under callgrind
// (controls-at-neutral.sh), where every thread runs many times slower.
constexpr double neutralRenderSeconds = 6.0;

void renderNeutral()
{
    constexpr int block = 256;
    auto processor = makeProcessor (referenceRate, 3, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    NoiseSource noise (3);

    // Until the reverb the settings ask for is in the chain.
    const auto isBuilt = [&]
    {
        const auto status = processor->getEngineStatus();
        return status.installed && status.settings.type == longestType && status.settings.quality == 3 && status.settings.length == 1.0f;
    };
    for (int wait = 0; wait < 600 && ! isBuilt(); ++wait)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    for (int i = 0; i < static_cast<int> (neutralRenderSeconds * referenceRate) / block; ++i)
    {
        for (int c = 0; c < 2; ++c)
            noise.copyTo (buffer.getWritePointer (c), block);
        processor->processBlock (buffer, midi);
    }
}

void printRatio (const char* what, double value, double target)
{
    std::printf ("  %-58s %6.2f   (target <= %.2f)%s\n", what, value, target, value <= target ? "" : "   missed");
}

// The cost targets, each as the ratio or percentage it is stated in.
void printTargets (const Results& cpu, const std::map<int, double>& zitaAt48, const std::vector<std::string>& patternNames)
{
    const auto& at48 = cpu.at (48000.0);
    std::printf ("\nTargets (CPU per channel; worst calls as %% of the block period)\n");

    for (const auto& name : patternNames)
    {
        const double high = at48.at (3).at (name).percentPerChannel;
        printRatio (("Mid / High at 48 kHz, " + name).c_str(), at48.at (2).at (name).percentPerChannel / high, 0.6);
        printRatio (("Low / High at 48 kHz, " + name).c_str(), at48.at (1).at (name).percentPerChannel / high, 0.4);
    }

    for (const auto& name : patternNames)
    {
        const double high = at48.at (3).at (name).percentPerChannel;
        printRatio (("High at 96 kHz / High at 48 kHz, " + name).c_str(), cpu.at (96000.0).at (3).at (name).percentPerChannel / high, 1.3);
        printRatio (("High at 192 kHz / High at 48 kHz, " + name).c_str(), cpu.at (192000.0).at (3).at (name).percentPerChannel / high, 1.6);
    }

    for (const auto& [block, zita] : zitaAt48)
    {
        const std::string what = "High at 48 kHz / one zita-convolver engine, " + std::to_string (block);
        printRatio (what.c_str(), at48.at (3).at (std::to_string (block)).percentPerChannel / zita, block == 64 ? 0.4 : 0.6);
    }

    // The rates below 44.1 kHz (their responses converted from the stored
    // sets) cost no more than 44.1 kHz, and 384 kHz at most twice 192 kHz: the
    // worst ratio over the qualities and patterns.
    const std::pair<double, double> bounds[] = { { 8000.0, 44100.0 }, { 11025.0, 44100.0 }, { 16000.0, 44100.0 }, { 22050.0, 44100.0 },
                                                 { 32000.0, 44100.0 }, { 384000.0, 192000.0 } };
    for (const auto& [rate, above] : bounds)
    {
        double ratio = 0.0;
        for (const auto& [quality, byPattern] : cpu.at (rate))
            for (const auto& [name, cost] : byPattern)
                ratio = std::max (ratio, cost.percentPerChannel / cpu.at (above).at (quality).at (name).percentPerChannel);

        char what[96];
        std::snprintf (what, sizeof (what), "%.3g kHz / %.3g kHz, worst quality and pattern", rate / 1000.0, above / 1000.0);
        printRatio (what, ratio, rate > above ? 2.0 : 1.0);
    }

    double worst = 0, worst999 = 0;
    for (const auto& [rate, qualities] : cpu)
        for (const auto& [quality, byPattern] : qualities)
        {
            worst = std::max (worst, byPattern.at ("64").worstCallPercent);
            worst999 = std::max (worst999, byPattern.at ("64").percentile999);
        }
    printRatio ("worst call at 64, every rate and quality, % of the period", worst, 20.0);
    printRatio ("99.9th percentile call at 64, every rate and quality, %", worst999, 10.0);
}
// Plain arithmetic, `steps` dependent steps of it: a stand-in for a call's work
// that touches no memory. Returns the result so that it is not optimised away.
float arithmetic (long steps)
{
    float x = 0.5f;
    for (long i = 0; i < steps; ++i)
        x = x * 0.9999f + 0.0001f;
    return x;
}

// Steps of arithmetic() per microsecond of this thread's CPU time.
double arithmeticStepsPerMicrosecond()
{
    constexpr long steps = 50000000;
    const double start = threadSeconds();
    volatile float sink = arithmetic (steps);
    (void) sink;
    return static_cast<double> (steps) / (1.0e6 * (threadSeconds() - start));
}

// What the machine itself adds to the per-call timing (interrupts and the
// like are charged to the thread that was running), at the setting the
// 99.9th-percentile target line reports. Two stand-in calls are timed the same
// way as the processor's calls there: one that only copies 64 samples, and one
// of plain arithmetic lasting as long as the processor's mean call. An
// interrupt lands on a call in proportion to the call's length, so the second
// is the one to hold the processor's figures against.
void printMachineFloor (const Results& cpu)
{
    double rate = referenceRate, worst999 = -1.0, meanCallSeconds = 0.0;
    for (const auto& [r, qualities] : cpu)
        for (const auto& [quality, byPattern] : qualities)
            if (byPattern.at ("64").percentile999 > worst999)
            {
                const double period = 64.0 / r;
                rate = r;
                worst999 = byPattern.at ("64").percentile999;
                meanCallSeconds = byPattern.at ("64").percentPerChannel / 100.0 * 2.0 * period; // both channels
            }

    std::vector<float> from (64, 0.5f), to (64);
    const Cost copying = timeCalls (rate, { 64 }, 1, audioSecondsPerRun, 1, [&] (int n) { std::copy_n (from.data(), n, to.data()); });
    const auto steps = static_cast<long> (arithmeticStepsPerMicrosecond() * 1.0e6 * meanCallSeconds);
    volatile float sink = 0.0f;
    const Cost working = timeCalls (rate, { 64 }, 1, audioSecondsPerRun, 1, [&] (int) { sink = arithmetic (steps); });
    (void) sink;

    std::printf ("  the machine, timed the same way at %.1f kHz with 64-sample calls (the setting of the 99.9th percentile above):\n",
                 rate / 1000.0);
    std::printf ("    a call that only copies 64 samples:              99.9th percentile %5.1f %%, worst %5.1f %% (%.0f us)\n",
                 copying.percentile999, copying.worstCallPercent, copying.worstCallMicroseconds);
    std::printf ("    plain arithmetic as long as the mean call (%.1f us): 99.9th percentile %5.1f %%, worst %5.1f %% (%.0f us)\n",
                 1.0e6 * meanCallSeconds, working.percentile999, working.worstCallPercent, working.worstCallMicroseconds);
}
} // namespace

int main (int argc, char** argv)
{
    bool playerControlsOnly = false, neutralRenderOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string word (argv[i]);
        if (word == "--help" || word == "-h")
            return std::printf ("usage: emberhollow-bench-processor [--player-controls | --neutral-render]\n\n"
                                "Measures the plug-in's processor at each quality and block pattern, beside\n"
                                "zita-convolver, and prints the figures. --player-controls measures only the\n"
                                "player's controls pushed against neutral settings at High, 48 kHz.\n"
                                "--neutral-render renders 6 s at neutral settings and prints nothing, for\n"
                                "bench/controls-at-neutral.sh to count instructions under callgrind.\n"), 0;
        if (word == "--player-controls" || word == "--neutral-render")
        {
            (word == "--player-controls" ? playerControlsOnly : neutralRenderOnly) = true;
            continue;
        }
        std::fprintf (stderr, "emberhollow-bench-processor: unknown argument %s (see --help)\n", word.c_str());
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI runtime;
    const char* names[] = { "", "Low", "Mid", "High" };
    const std::vector<std::pair<std::string, std::vector<int>>> patterns = {
        { "64", { 64 } }, { "256", { 256 } }, { "1024", { 1024 } }, { "varying", { 64, 17, 256, 1, 100, 511, 1024 } },
    };
    std::vector<std::string> patternNames;
    for (const auto& p : patterns)
        patternNames.push_back (p.first);

    if (playerControlsOnly)
    {
        printPlayerControls();
        return 0;
    }

    if (neutralRenderOnly)
    {
        renderNeutral();
        return 0;
    }

    std::printf ("EmberHollow processor, stereo, \"%s\" at full length (%.1f s at 48 kHz), white noise in\n", impulseResponseNameOf (longestType),
                 findImpulse (static_cast<int> (referenceRate), longestType).length / referenceRate);
    std::printf ("CPU: %% of one core per channel (all threads); calls: thread CPU time of a call, as %% of the block period\n");
    std::printf ("(of the mean call for the varying pattern 64, 17, 256, 1, 100, 511, 1024) and in microseconds;\n");
    std::printf ("zita: one zita-convolver engine on the same response at the processing rate, per host block\n");

    Results cpu;
    std::map<int, double> zitaAt48;

    for (double rate : rates)
    {
        std::printf ("\n%.1f kHz\n", rate / 1000.0);
        std::printf ("%-8s %-9s %12s %14s %12s %10s %12s %8s\n", "quality", "blocks", "CPU %/chan", "worst call %", "99.9% call %", "worst us",
                     "zita CPU %", "x zita");

        for (int quality : { 3, 2, 1 })
        {
            for (const auto& [name, pattern] : patterns)
            {
                const auto cost = measureProcessor (rate, quality, pattern, false);
                cpu[rate][quality][name] = cost;
                std::string zita = "-", ratio = "-";
                if (pattern.size() == 1)
                {
                    const double zitaCpu = measureZita (rate, quality, pattern[0]).percentPerChannel;
                    if (rate == 48000.0 && quality == 3)
                        zitaAt48[pattern[0]] = zitaCpu;
                    char text[32];
                    std::snprintf (text, sizeof (text), "%.3f", zitaCpu);
                    zita = text;
                    std::snprintf (text, sizeof (text), "%.2f", cost.percentPerChannel / zitaCpu);
                    ratio = text;
                }
                std::printf ("%-8s %-9s %12.3f %14.1f %12.1f %10.0f %12s %8s\n", names[quality], name.c_str(), cost.percentPerChannel,
                             cost.worstCallPercent, cost.percentile999, cost.worstCallMicroseconds, zita.c_str(), ratio.c_str());
            }
        }
    }

    printTargets (cpu, zitaAt48, patternNames);
    printMachineFloor (cpu);
    printPlayerControls();

    std::printf ("\nOn digital silence (256-sample blocks, after the tail has rung out), %% of a core per channel\n");
    std::printf ("%-8s", "quality");
    for (double rate : rates)
        std::printf (" %9.1f kHz", rate / 1000.0);
    std::printf ("\n");
    for (int quality : { 3, 2, 1 })
    {
        std::printf ("%-8s", names[quality]);
        for (double rate : rates)
            std::printf (" %13.4f", measureProcessor (rate, quality, { 256 }, true).percentPerChannel);
        std::printf ("\n");
    }

    std::printf ("\nBytes per instance (stereo, 48 kHz, blocks of up to 1024)\n");
    for (int quality : { 3, 2, 1 })
        std::printf ("%-8s %10.1f MB\n", names[quality], makeProcessor (48000.0, quality, 1024)->getEngineStatus().memoryBytes / 1.0e6);
    std::printf ("of which the input history new stages are primed with: %.1f MB at every rate and quality\n",
                 InputHistory().getMemoryBytes() / 1.0e6);

    std::printf ("\nA change of \"type\" to the new response sounding, primed with what came before (48 kHz, 64-sample blocks of\n"
                 "noise paced in real time, 12 changes), the dearest call until the fade has ended, and the worker's CPU time\n"
                 "to prime a stage of the longest response at full length (its length of input and 10 ms, stereo)\n");
    for (int quality : { 3, 2, 1 })
    {
        const auto t = measureTypeChange (quality);
        std::printf ("%-8s median %6.1f ms, worst %6.1f ms; dearest call %5.1f %% of the period; priming %6.1f ms\n", names[quality], t.medianMs,
                     t.worstMs, t.worstCallPercent, measurePriming (quality));
    }

    return 0;
}
