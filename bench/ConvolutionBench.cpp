// Puts the engine's PartitionedConvolver beside zita-convolver and JUCE's
// dsp::Convolution: the same 4 s impulse response at 44.1 kHz, the same
// white-noise input, host blocks of 64, 256, 512 and 1024 samples. Prints, per
// engine and block size, the CPU load (median of repeated runs, percent of one
// core per channel of real time), the worst single call (percent of the block
// period) and the input-to-output delay measured with an impulse.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include "engine/PartitionedConvolver.h"

namespace
{
constexpr int sampleRate = 44100;
constexpr int impulseLength = 4 * sampleRate;
constexpr int runs = 5;
constexpr double secondsPerRun = 3.0;
constexpr double warmUpSeconds = 0.5;

// Exponentially decaying white noise (-60 dB at 4 s) after a direct-path spike
// of 1.0, so an input impulse shows the delay as the first sample above 0.5.
std::vector<float> makeImpulseResponse()
{
    std::mt19937 random (1234u);
    std::normal_distribution<float> gaussian (0.0f, 0.1f);
    std::vector<float> h (static_cast<size_t> (impulseLength));
    for (int i = 0; i < impulseLength; ++i)
        h[static_cast<size_t> (i)] = gaussian (random) * std::pow (10.0f, -3.0f * static_cast<float> (i) / static_cast<float> (impulseLength));
    h[0] = 1.0f;
    return h;
}

std::vector<float> makeWhiteNoise (size_t count)
{
    std::mt19937 random (5678u);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> x (count);
    for (auto& v : x)
        v = uniform (random);
    return x;
}

// One mono convolver processing blocks of a fixed size in place.
class Engine
{
public:
    virtual ~Engine() = default;
    virtual void process (float* block) = 0;
    virtual std::string details() const { return {}; }
};

class EmberHollowEngine : public Engine
{
public:
    EmberHollowEngine (const std::vector<float>& h, int blockSize)
        : convolver (std::make_unique<PartitionedConvolver>()), b (blockSize)
    {
        convolver->init (h.data(), static_cast<int> (h.size()), b, std::clamp (1024 / b, 1, 128));
    }

    void process (float* block) override { convolver->process ({ block, b, sampleRate }); }

    std::string details() const override
    {
        if (! convolver->isReady())
            return "NOT READY";
        return "m=" + std::to_string (convolver->getBlocksPerFrame()) + " N=" + std::to_string (convolver->getFftSize())
               + " K=" + std::to_string (convolver->getNumPartitions());
    }

private:
    std::unique_ptr<PartitionedConvolver> convolver;
    int b;
};

class ZitaEngine : public Engine
{
public:
    ZitaEngine (std::vector<float> h, int blockSize, bool uniform) : b (blockSize)
    {
        const auto minPart = static_cast<uint32_t> (std::max (b, static_cast<int> (Convproc::MINPART)));
        const auto maxPart = uniform ? minPart : static_cast<uint32_t> (Convproc::MAXPART);
        if (! uniform)
            convproc.set_options (Convproc::OPT_VECTOR_MODE);
        ok = convproc.configure (1, 1, static_cast<uint32_t> (h.size()), static_cast<uint32_t> (b), minPart, maxPart, 1.0f) == 0
             && convproc.impdata_create (0, 0, 1, h.data(), 0, static_cast<int32_t> (h.size())) == 0
             && convproc.start_process (0, SCHED_OTHER) == 0;
        description = "parts " + std::to_string (minPart) + (uniform ? "" : ".." + std::to_string (maxPart));
        // Let the helper threads reach their wait points: a cycle triggered
        // before that loses the levels' first contribution.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    ~ZitaEngine() override
    {
        convproc.stop_process();
        while (! convproc.check_stop())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        convproc.cleanup();
    }

    // Synchronous processing, as for offline rendering: the call waits for the
    // partition levels that its helper threads compute.
    void process (float* block) override
    {
        std::copy (block, block + b, convproc.inpdata (0));
        convproc.process (true);
        std::copy (convproc.outdata (0), convproc.outdata (0) + b, block);
    }

    std::string details() const override { return ok ? description : "FAILED TO START"; }

private:
    Convproc convproc;
    int b;
    bool ok = false;
    std::string description;
};

class JuceEngine : public Engine
{
public:
    JuceEngine (const std::vector<float>& h, int blockSize, int headSize)
        : convolution (headSize > 0 ? juce::dsp::Convolution (juce::dsp::Convolution::NonUniform { headSize })
                                    : juce::dsp::Convolution (juce::dsp::Convolution::Latency { 0 })),
          b (blockSize)
    {
        juce::AudioBuffer<float> buffer (1, static_cast<int> (h.size()));
        buffer.copyFrom (0, 0, h.data(), static_cast<int> (h.size()));
        // Loaded before prepare(), which makes it active from the first call.
        convolution.loadImpulseResponse (std::move (buffer), sampleRate, juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        convolution.prepare ({ static_cast<double> (sampleRate), static_cast<juce::uint32> (b), 1 });
        description = headSize > 0 ? "head " + std::to_string (headSize) : "latency 0";
    }

    void process (float* block) override
    {
        float* channels[] = { block };
        juce::dsp::AudioBlock<float> audio (channels, 1, static_cast<size_t> (b));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }

    std::string details() const override
    {
        return description + (convolution.getCurrentIRSize() == impulseLength ? "" : " IR NOT LOADED");
    }

private:
    juce::dsp::Convolution convolution;
    int b;
    std::string description;
};

struct Kind
{
    const char* name;
    std::unique_ptr<Engine> (*make) (const std::vector<float>&, int);
};

const Kind kinds[] = {
    { "EmberHollow PartitionedConvolver", [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<EmberHollowEngine> (h, b); } },
    { "zita-convolver non-uniform, vector", [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<ZitaEngine> (h, b, false); } },
    { "zita-convolver uniform", [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<ZitaEngine> (h, b, true); } },
    { "juce::dsp::Convolution uniform", [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<JuceEngine> (h, b, 0); } },
    { "juce::dsp::Convolution non-uniform", [] (const std::vector<float>& h, int b) -> std::unique_ptr<Engine> { return std::make_unique<JuceEngine> (h, b, 256); } },
};

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

struct Delay
{
    int samples = -1;
    double impulseError = 0.0;  // largest deviation of the impulse response from the one given
};

// Feeds a unit impulse; the delay is the first output sample above 0.5 (the
// response's spike of 1.0), and the rest of the response is compared with the
// impulse response itself.
Delay measureDelay (Engine& engine, int b, const std::vector<float>& h)
{
    constexpr int checked = 8192;
    const int blocks = (4096 + checked) / b + 2;
    std::vector<float> output;
    std::vector<float> block (static_cast<size_t> (b));

    for (int i = 0; i < blocks; ++i)
    {
        std::fill (block.begin(), block.end(), 0.0f);
        if (i == 0)
            block[0] = 1.0f;
        engine.process (block.data());
        output.insert (output.end(), block.begin(), block.end());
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

    for (size_t i = 0; i < checked && static_cast<size_t> (delay.samples) + i < output.size(); ++i)
        delay.impulseError = std::max (delay.impulseError, std::abs (static_cast<double> (output[static_cast<size_t> (delay.samples) + i]) - h[i]));
    return delay;
}

struct Load
{
    double cpuPercent = 0.0;      // median over the runs
    double worstCallCpu = 0.0;    // CPU time of the calling thread, percent of the block period
    double worstCallWall = 0.0;   // wall clock, percent of the block period
};

Load measureLoad (Engine& engine, int b, const std::vector<float>& noise)
{
    const auto blocksPerRun = static_cast<size_t> (secondsPerRun * sampleRate / b);
    const auto warmUpBlocks = static_cast<size_t> (warmUpSeconds * sampleRate / b);
    const size_t noiseBlocks = noise.size() / static_cast<size_t> (b);
    std::vector<float> block (static_cast<size_t> (b));
    size_t next = 0;
    double worstCallCpu = 0.0, worstCallWall = 0.0;
    std::vector<double> cpuPercents;

    const auto runBlocks = [&] (size_t count, bool timed) {
        for (size_t i = 0; i < count; ++i)
        {
            const float* source = noise.data() + (next++ % noiseBlocks) * static_cast<size_t> (b);
            std::copy (source, source + b, block.begin());
            const double cpuStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            const auto start = std::chrono::steady_clock::now();
            engine.process (block.data());
            if (timed)
            {
                worstCallWall = std::max (worstCallWall, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
                worstCallCpu = std::max (worstCallCpu, cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - cpuStart);
            }
        }
    };

    runBlocks (warmUpBlocks, false);
    for (int r = 0; r < runs; ++r)
    {
        const double cpuStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        runBlocks (blocksPerRun, true);
        const double audioSeconds = static_cast<double> (blocksPerRun * static_cast<size_t> (b)) / sampleRate;
        cpuPercents.push_back (100.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / audioSeconds);
    }

    std::sort (cpuPercents.begin(), cpuPercents.end());
    const double period = static_cast<double> (b) / sampleRate;
    return { cpuPercents[cpuPercents.size() / 2], 100.0 * worstCallCpu / period, 100.0 * worstCallWall / period };
}
} // namespace

int main()
{
    const auto h = makeImpulseResponse();
    const auto noise = makeWhiteNoise (static_cast<size_t> (10 * sampleRate));
    const int blockSizes[] = { 64, 256, 512, 1024 };

    std::printf ("Convolution of a %.1f s impulse response (%d samples, decaying white noise) at %d Hz, mono, white-noise input.\n",
                 static_cast<double> (impulseLength) / sampleRate, impulseLength, sampleRate);
    std::printf ("cpu %%: process CPU time (all threads) over audio time, median of %d runs of %.0f s.\n"
                 "worst call: the longest single call as %% of the block period, in CPU time of the calling thread\n"
                 "(work done in the call, helper threads not counted) and in wall-clock time (includes waiting\n"
                 "for helper threads and preemption by other processes).\n"
                 "delay: first output sample of an input impulse; ir error: largest deviation of that response\n"
                 "from the impulse response over 8192 samples.\n",
                 runs, secondsPerRun);

    for (const auto& kind : kinds)
    {
        std::printf ("\n%s\n", kind.name);
        std::printf ("  %6s  %-20s %7s %16s %17s %7s %9s\n", "block", "setup", "cpu %", "worst call cpu %", "worst call wall %", "delay", "ir error");

        for (const int b : blockSizes)
        {
            const auto forDelay = kind.make (h, b);
            const auto delay = measureDelay (*forDelay, b, h);
            const auto forLoad = kind.make (h, b);
            const auto load = measureLoad (*forLoad, b, noise);

            std::printf ("  %6d  %-20s %7.2f %16.1f %17.1f %7d %9.1e\n", b, forLoad->details().c_str(), load.cpuPercent,
                         load.worstCallCpu, load.worstCallWall, delay.samples, delay.impulseError);
            std::fflush (stdout);
        }
    }
    return 0;
}
