// Puts the engine's StreamingConvolver beside zita-convolver and JUCE's
// dsp::Convolution: the same 4 s impulse response at 44.1 kHz, the same
// white-noise input, host blocks of 64, 256, 512 and 1024 samples and a cycling
// pattern of call sizes. Prints, per engine and call pattern, the CPU load
// (median of repeated runs, percent of one core per channel of real time), the
// worst single call, the input-to-output delay and the error of the impulse
// response measured with an impulse, and the engine's memory. A second part
// times the costs the engine's layout is chosen from.
//
// Usage: emberhollow-bench-convolution [word...]  runs only the parts whose
// title contains one of the words (e.g. "Streaming", "zita", "transforms").

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "engine/AlignedFloats.h"
#include "engine/RealFft.h"
#include "engine/StreamingConvolver.h"
#include "engine/VectorKernels.h"
#include "testsupport/CpuClock.h"
#include "analysis/TestSignals.h"
#include "ZitaReference.h"

using namespace emberhollow;

namespace
{
constexpr int sampleRate = 44100;
// 176400 samples.
constexpr int impulseLength = 4 * sampleRate;
constexpr int runs = 5;
constexpr double secondsPerRun = 3.0;
constexpr double warmUpSeconds = 0.5;
// Size of the block buffers and the maximum announced for mixed call sizes, so no pattern may hold
// a larger call.
constexpr int largestCall = 1024;

// Exponentially decaying white noise (-60 dB at 4 s) after a direct-path spike
// of 1.0, so an input impulse shows the delay as the first sample above 0.5.
std::vector<float> makeImpulseResponse (int length)
{
    // The fixed seed gives each engine and call pattern the same response.
    std::mt19937 random (1234u);
    std::normal_distribution<float> gaussian (0.0f, 0.1f);
    std::vector<float> h (static_cast<size_t> (length));
    // The exponent runs from 0 to -3: halfway the gain is about 0.032 (-30 dB), at the end 0.001
    // (-60 dB).
    for (int i = 0; i < length; ++i)
        h[static_cast<size_t> (i)] = gaussian (random) * std::pow (10.0f, -3.0f * static_cast<float> (i) / static_cast<float> (length));
    // The noise has a deviation of 0.1, so 0.5 lies five deviations out and the spike stands clear
    // of it.
    h[0] = 1.0f;
    return h;
}

// A sequence of call sizes, repeated.
struct CallPattern
{
    std::string name;
    std::vector<int> sizes;

    // Decides whether an engine with a fixed block size can run the pattern, and which maximum
    // block size the engines are made for.
    bool isSteady() const { return sizes.size() == 1; }
    double meanSize() const
    {
        double total = 0.0;
        for (const int s : sizes)
            total += s;
        // The cycling pattern sums to 1973 over 7 calls, a mean of 281.9 samples. An empty list
        // would divide by zero.
        return total / static_cast<double> (sizes.size());
    }
};

// One mono convolver processing calls in place. Engines that take only one
// block size are made for steady patterns only.
class Engine
{
public:
    // The engines are owned and deleted through pointers to this base.
    virtual ~Engine() = default;
    // The block is both input and output, and its input is overwritten.
    virtual void process (float* block, int numSamples) = 0;
    virtual std::string details() const { return {}; }
    // Engines that do not override this print 0 in the bytes column, which then means not
    // measured.
    virtual std::size_t bytes() const { return 0; }
};

class StreamingEngine : public Engine
{
public:
    StreamingEngine (const std::vector<float>& h, int maximumBlockSize)
    {
        convolver.prepare (h.data(), static_cast<int> (h.size()), maximumBlockSize);
    }

    // Input and output are the same buffer, so all the engines are measured working in place.
    void process (float* block, int numSamples) override { convolver.process (block, block, numSamples); }

    std::string details() const override
    {
        if (! convolver.isReady())
            return "NOT READY";
        // Builds a text such as "head 64 64x6 512x4": the head's length, then size and count of
        // the partitions at each level.
        const auto& layout = convolver.getLayout();
        std::string text = "head " + std::to_string (layout.headLength);
        for (const auto& level : layout.levels)
            text += " " + std::to_string (level.partitionSize) + "x" + std::to_string (level.count);
        return text;
    }

    std::size_t bytes() const override { return convolver.getMemoryBytes(); }

private:
    StreamingConvolver convolver;
};

// The zita-convolver baseline both benchmarks share, behind the engine interface.
class ZitaEngine : public Engine
{
public:
    ZitaEngine (const std::vector<float>& h, int blockSize) : zita (h, blockSize) {}

    // The call size is ignored: the block must have the length given at construction, which is why
    // this engine runs steady patterns only.
    void process (float* block, int) override { zita.process (block); }

    std::string details() const override { return zita.isRunning() ? zita.details() : "FAILED TO START"; }

private:
    ZitaReference zita;
};

class JuceEngine : public Engine
{
public:
    // A head size above 0 picks the non-uniform partitioning with that head; 0 picks the uniform
    // one with no added latency.
    JuceEngine (const std::vector<float>& h, int maximumBlockSize, int headSize)
        : convolution (headSize > 0 ? juce::dsp::Convolution (juce::dsp::Convolution::NonUniform { headSize })
                                    : juce::dsp::Convolution (juce::dsp::Convolution::Latency { 0 }))
    {
        // A copy, because loading takes the buffer over while h is still needed by the other
        // engines.
        juce::AudioBuffer<float> buffer (1, static_cast<int> (h.size()));
        buffer.copyFrom (0, 0, h.data(), static_cast<int> (h.size()));
        // Loaded before prepare(), which makes it active from the first call.
        convolution.loadImpulseResponse (std::move (buffer), sampleRate, juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        // The rate equals the one the response was loaded with, so JUCE does not resample it and
        // its length stays comparable in details().
        convolution.prepare ({ static_cast<double> (sampleRate), static_cast<juce::uint32> (maximumBlockSize), 1 });
        description = headSize > 0 ? "head " + std::to_string (headSize) : "latency 0";
        length = h.size();
    }

    void process (float* block, int numSamples) override
    {
        // AudioBlock takes an array of channel pointers; with a single entry it wraps the caller's
        // memory, and the result lands back in block.
        float* channels[] = { block };
        juce::dsp::AudioBlock<float> audio (channels, 1, static_cast<size_t> (numSamples));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }

    std::string details() const override
    {
        // Shows in the printed row when the convolution is not running the full response, as its
        // load figure would then mean nothing.
        return description + (static_cast<size_t> (convolution.getCurrentIRSize()) == length ? "" : " IR NOT LOADED");
    }

private:
    juce::dsp::Convolution convolution;
    std::string description;
    size_t length = 0;
};

// One row of the engine table. When anyCallSize is false, patterns that mix sizes are skipped;
// make builds a fresh engine for each measurement.
struct Kind
{
    const char* name;
    bool anyCallSize;
    std::unique_ptr<Engine> (*make) (const std::vector<float>&, int maximumBlockSize);
};

// The sections print in this order, and the words of the command line are matched against these
// names. The last argument of the JUCE entries is the head size: 0 for uniform, 256 for
// non-uniform.
const Kind kinds[] = {
    { "EmberHollow StreamingConvolver", true, [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<StreamingEngine> (h, b); } },
    { "zita-convolver non-uniform, vector", false, [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<ZitaEngine> (h, b); } },
    { "juce::dsp::Convolution uniform", true, [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<JuceEngine> (h, b, 0); } },
    { "juce::dsp::Convolution non-uniform", true, [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<JuceEngine> (h, b, 256); } },
};

struct Delay
{
    // Stays -1 when no output sample passes the threshold, and the error then stays 0 without
    // having been measured.
    int samples = -1;
    double impulseError = 0.0;  // largest deviation of the impulse response from the one given
};

// Feeds a unit impulse; the delay is the first output sample above 0.5 (the
// response's spike of 1.0), and the rest of the response is compared with the
// impulse response itself.
Delay measureDelay (Engine& engine, const CallPattern& pattern, const std::vector<float>& h)
{
    constexpr int checked = 8192;
    // 4096 + 8192 + 2048 = 14336 samples, so a delay of up to 6144 still leaves all 8192 samples
    // to compare.
    const size_t total = 4096 + checked + 2 * largestCall;
    std::vector<float> output;
    std::vector<float> block (largestCall);

    // Runs until enough output is collected, not for a set number of calls, as the patterns differ
    // in size. The last call may overshoot the total.
    for (size_t call = 0; output.size() < total; ++call)
    {
        const int n = pattern.sizes[call % pattern.sizes.size()];
        std::fill (block.begin(), block.end(), 0.0f);
        // Only the first sample of the first call is 1; the later calls feed silence and collect
        // the tail.
        if (call == 0 && n > 0)
            block[0] = 1.0f;
        engine.process (block.data(), n);
        output.insert (output.end(), block.begin(), block.begin() + n);
    }

    Delay delay;
    for (size_t i = 0; i < output.size(); ++i)
    {
        if (output[i] > 0.5f)
        {
            delay.samples = static_cast<int> (i);
            break;
        }
    }
    if (delay.samples < 0)
        return delay;

    // Lines the output up with h by the delay found above, so latency itself does not count as
    // error. h must hold at least 8192 samples.
    for (size_t i = 0; i < checked && static_cast<size_t> (delay.samples) + i < output.size(); ++i)
        delay.impulseError = std::max (delay.impulseError, std::abs (static_cast<double> (output[static_cast<size_t> (delay.samples) + i]) - h[i]));
    return delay;
}

struct Load
{
    double cpuPercent = 0.0;         // median over the runs
    double worstCallCpu = 0.0;       // CPU time of the calling thread, percent of the period
    double worstCallWall = 0.0;      // wall clock, percent of the period
    double worstCallMicroseconds = 0.0;  // CPU time of the calling thread
};

// Worst calls count against the period of the pattern's mean call (the block
// period for steady blocks).
Load measureLoad (Engine& engine, const CallPattern& pattern, const std::vector<float>& noise)
{
    const double meanCall = pattern.meanSize();
    // Rounded down to whole calls: 2067 for blocks of 64, and 469 for the cycling pattern, which
    // is 67 full cycles.
    const auto callsPerRun = static_cast<size_t> (secondsPerRun * sampleRate / meanCall);
    const auto warmUpCalls = static_cast<size_t> (warmUpSeconds * sampleRate / meanCall);
    std::vector<float> block (largestCall);
    // Both go on through the warm-up and all the runs, so the engine sees one unbroken stream of
    // calls.
    size_t call = 0, source = 0;
    double worstCallCpu = 0.0, worstCallWall = 0.0;
    std::vector<double> cpuPercents;

    const auto runCalls = [&] (size_t count, bool timed) {
        size_t samples = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const auto n = static_cast<size_t> (pattern.sizes[call++ % pattern.sizes.size()]);
            // Starts the noise again when the rest is too short for the call, so a copy never runs
            // past its end.
            if (source + n > noise.size())
                source = 0;
            std::copy (noise.begin() + static_cast<long> (source), noise.begin() + static_cast<long> (source + n), block.begin());
            source += n;
            samples += n;
            // The wall clock is read inside the CPU clock's span, so the CPU figure also carries
            // the cost of the wall-clock reads.
            const double cpuStart = cpuclock::threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            engine.process (block.data(), static_cast<int> (n));
            // Warm-up calls still run the engine and move the pattern on, but cannot set a worst
            // call.
            if (timed)
            {
                worstCallWall = std::max (worstCallWall, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
                worstCallCpu = std::max (worstCallCpu, cpuclock::threadSeconds() - cpuStart);
            }
        }
        return samples;
    };

    // Lets caches and any helper threads settle, and fills part of the engine's history, before
    // anything is counted.
    runCalls (warmUpCalls, false);
    for (int r = 0; r < runs; ++r)
    {
        // Counts all threads of the process, so work handed to helper threads is included. The
        // copying of noise and the clock reads are in it too, equally for each engine.
        const double cpuStart = cpuclock::processSeconds();
        const size_t samples = runCalls (callsPerRun, true);
        // Taken from the samples really processed, so rounding the number of calls does not skew
        // the load.
        const double audioSeconds = static_cast<double> (samples) / sampleRate;
        // 0.03 s of CPU time for 3 s of audio is 1 %.
        cpuPercents.push_back (100.0 * (cpuclock::processSeconds() - cpuStart) / audioSeconds);
    }

    std::sort (cpuPercents.begin(), cpuPercents.end());
    const double period = meanCall / sampleRate;
    // The middle of five sorted runs is index 2. For blocks of 64 the period is 1.45 ms, so a
    // worst call of 0.145 ms gives 10 %. For the cycling pattern it is 6.39 ms, although its call
    // of 1024 samples carries 23.2 ms of audio.
    return { cpuPercents[cpuPercents.size() / 2], 100.0 * worstCallCpu / period, 100.0 * worstCallWall / period, 1e6 * worstCallCpu };
}

const char* const memoryTitle = "EmberHollow StreamingConvolver memory";

// Matches any one of the words as part of the title, with upper and lower case distinct. No words
// at all select everything.
bool selected (const std::string& title, const std::vector<std::string>& words)
{
    if (words.empty())
        return true;
    for (const auto& word : words)
        if (title.find (word) != std::string::npos)
            return true;
    return false;
}

void compareEngines (const std::vector<std::string>& words)
{
    // Returns before the response and the noise are made when no section here was asked for.
    const bool anyEngine = std::any_of (std::begin (kinds), std::end (kinds), [&] (const Kind& kind) { return selected (kind.name, words); });
    if (! anyEngine && ! selected (memoryTitle, words))
        return;

    const auto h = makeImpulseResponse (impulseLength);
    // Ten seconds, shorter than the warm-up and five runs together, so the noise repeats within a
    // measurement.
    const auto noise = testsignals::noise (10 * sampleRate, 5678u, 0.5f);
    // Sizes may not exceed largestCall. The explanation printed below repeats the cycling sizes
    // and their mean as text, so a change here needs one there.
    const CallPattern patterns[] = {
        { "64", { 64 } },
        { "256", { 256 } },
        { "512", { 512 } },
        { "1024", { 1024 } },
        { "cycling", { 64, 17, 256, 1, 100, 511, 1024 } },
    };

    std::printf ("Convolution of a %.1f s impulse response (%d samples, decaying white noise) at %d Hz, mono, white-noise input.\n",
                 static_cast<double> (impulseLength) / sampleRate, impulseLength, sampleRate);
    std::printf ("calls: steady blocks, or cycling through sizes 64, 17, 256, 1, 100, 511, 1024 (mean 281.9).\n"
                 "cpu %%: process CPU time (all threads) over audio time, median of %d runs of %.0f s.\n"
                 "worst call: the longest single call as %% of the period of the mean call, in CPU time of the\n"
                 "calling thread (work done in the call, helper threads not counted; also in microseconds) and in\n"
                 "wall-clock time (includes waiting for helper threads and preemption by other processes).\n"
                 "delay: first output sample of an input impulse; ir error: largest deviation of that response\n"
                 "from the impulse response over 8192 samples. bytes: heap memory of one channel.\n",
                 runs, secondsPerRun);

    for (const auto& kind : kinds)
    {
        if (! selected (kind.name, words))
            continue;
        std::printf ("\n%s\n", kind.name);
        std::printf ("  %7s  %-44s %6s %9s %8s %9s %5s %8s %9s\n", "calls", "setup", "cpu %", "worst cpu", "worst us", "worst wall", "delay", "ir error",
                     "bytes");

        for (const auto& pattern : patterns)
        {
            // The row is still printed, with the reason, so the tables of all engines keep the
            // same rows.
            if (! pattern.isSteady() && ! kind.anyCallSize)
            {
                std::printf ("  %7s  (takes only its configured block size)\n", pattern.name.c_str());
                continue;
            }
            const int maximumBlockSize = pattern.isSteady() ? pattern.sizes[0] : largestCall;
            const auto forDelay = kind.make (h, maximumBlockSize);
            const auto delay = measureDelay (*forDelay, pattern, h);
            // A second engine, so the load is measured from a fresh state and not after the
            // impulse test.
            const auto forLoad = kind.make (h, maximumBlockSize);
            const auto load = measureLoad (*forLoad, pattern, noise);

            std::printf ("  %7s  %-44s %6.2f %9.1f %8.0f %10.1f %5d %8.1e %9zu\n", pattern.name.c_str(), forLoad->details().c_str(), load.cpuPercent,
                         load.worstCallCpu, load.worstCallMicroseconds, load.worstCallWall, delay.samples, delay.impulseError, forLoad->bytes());
            // A row covers more than 15 s of audio, so each is shown as soon as it is done, even
            // when the output goes to a file or pipe.
            std::fflush (stdout);
        }
    }

    if (selected (memoryTitle, words))
    {
        const auto at48k = makeImpulseResponse (4 * 48000);
        StreamingConvolver left, right;
        left.prepare (at48k.data(), static_cast<int> (at48k.size()), 1024);
        // The second channel uses the response's spectra held by the first. Its own cost is
        // therefore its total less the response bytes, as printed below.
        right.prepareSharing (left, 1024);
        const auto start = std::chrono::steady_clock::now();
        // A new object, so the time includes its first allocations. It is a single measurement,
        // not a median.
        StreamingConvolver timed;
        timed.prepare (at48k.data(), static_cast<int> (at48k.size()), 1024);
        const double prepareMs = 1e3 * std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        std::printf ("\nStreamingConvolver, 4 s response at 48 kHz (192000 taps): %zu bytes per channel (%zu of them the response's\n"
                     "spectra); a second channel sharing them adds %zu bytes. prepare() takes %.1f ms.\n",
                     left.getMemoryBytes(), left.getResponseBytes(), right.getMemoryBytes() - right.getResponseBytes(), prepareMs);
    }
}

// Nanoseconds per call of `work`, the median of several timed batches.
template <typename Work>
double nanosecondsPerCall (Work&& work)
{
    constexpr int batches = 7;
    std::vector<double> results;
    int calls = 1;
    // Doubles the count until a batch takes 10 ms, so the clock's resolution hardly matters. The
    // doubling also follows the last batch: if 1024 calls take 12 ms, the timed batches use 2048
    // and last about 24 ms.
    for (double elapsed = 0.0; elapsed < 0.01; calls *= 2)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            work();
        elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    for (int b = 0; b < batches; ++b)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            work();
        results.push_back (1e9 * std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / calls);
    }
    std::sort (results.begin(), results.end());
    // The middle of the seven sorted batches, index 3, which a few disturbed batches cannot move
    // far.
    return results[batches / 2];
}

// The costs the partition layout is chosen from: a forward plus an inverse
// real transform of 2P points (RealFft), and the multiply-accumulate of one
// spectrum of P + 1 bins, per partition size P.
void compareTransforms()
{
    std::printf ("\nTransforms (ns per call, median of 7 batches)\n");
    std::printf ("  %6s %15s %14s\n", "P", "RealFft 2P pair", "MAC P+1 bins");

    // Powers of two from 32 to 32768, eleven rows.
    for (int p = 32; p <= 32768; p *= 2)
    {
        RealFft fft (2 * p);
        // Each spectrum is two halves of one stride each, passed as separate pointers, hence the
        // allocations of twice the stride.
        const int stride = ConvolutionResponse::spectrumStride (p);
        AlignedFloats time, output, spectrum, sum, partition, scratch;
        scratch.allocate (static_cast<size_t> (fft.getScratchSize()));
        output.allocate (static_cast<size_t> (2 * p));
        time.allocate (static_cast<size_t> (2 * p));
        spectrum.allocate (2 * static_cast<size_t> (stride));
        sum.allocate (2 * static_cast<size_t> (stride));
        partition.allocate (2 * static_cast<size_t> (stride));
        const auto input = testsignals::noise (2 * p, 5678u, 0.5f);
        std::copy (input.begin(), input.end(), time.data());
        // Takes one stride of the 2P noise samples, so the stride may not exceed 2P.
        std::copy (input.begin(), input.begin() + stride, partition.data());

        // The forward transform writes the spectrum anew from the same input in each call, so
        // repeated calls do the same work.
        const double transformPair = nanosecondsPerCall ([&] {
            fft.forward (time.data(), spectrum.data(), spectrum.data() + stride, scratch.data());
            fft.inverse (spectrum.data(), spectrum.data() + stride, output.data(), scratch.data());
        });
        // Uses the spectrum left by the transforms above. The sum keeps accumulating from call to
        // call; only the time matters, and its values are not read. The loop covers the whole
        // stride.
        const double mac = nanosecondsPerCall ([&] {
            multiplyAddSpectra (sum.data(), sum.data() + stride, spectrum.data(), spectrum.data() + stride, partition.data(),
                                partition.data() + stride, stride);
        });
        std::printf ("  %6d %15.0f %14.0f\n", p, transformPair, mac);
        std::fflush (stdout);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> words (argv + 1, argv + argc);
    // All words are checked before anything runs, so a mistyped option ends the program at once
    // and not after minutes of measuring. A single "-" passes as an ordinary word.
    for (const auto& word : words)
        if (word == "--help" || word == "-h")
        {
            std::printf ("usage: emberhollow-bench-convolution [WORD ...]\n\n"
                         "Measures each convolution engine, its memory and the transforms, and prints the figures.\n"
                         "WORDs pick the sections whose titles contain one of them (\"zita\", \"memory\",\n"
                         "\"transforms\", ...); without any, every section runs.\n");
            return 0;
        }
        else if (word.size() > 1 && word[0] == '-')
        {
            std::fprintf (stderr, "emberhollow-bench-convolution: unknown option %s (see --help)\n", word.c_str());
            return 2;
        }

    compareEngines (words);
    // This title is in lower case, so "transform" picks the section.
    if (selected ("transforms", words))
        compareTransforms();
    return 0;
}
