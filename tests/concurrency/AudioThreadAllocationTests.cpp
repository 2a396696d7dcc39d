// Processing never allocates or frees: not in steady blocks, not in the block
// that installs a new stage, not while a stage fades out or when it is handed
// back, not while the worker is stalled, at any block size. The program
// replaces the global operator new and delete and counts the calls made on a
// thread while it is marked as the audio thread, so the loader's worker and
// the test itself allocate freely. It can also make large allocations fail on
// every other thread but the test's own (the worker's builds), for the tests
// of failed builds (ReverbFailureTests.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "engine/Reverb.h"
#include "plugin/PluginProcessor.h"
#include "tests/concurrency/AllocationControl.h"
#include "testsupport/ParameterAccess.h"
#include "testsupport/ResponseFiles.h"

using namespace emberhollow;

namespace
{
thread_local bool onAudioThread = false;
std::atomic<long> audioThreadAllocations { 0 };
std::atomic<long> audioThreadFrees { 0 };
std::atomic<std::size_t> failingSize { 0 };
const std::thread::id testThread = std::this_thread::get_id();

bool shouldFail (std::size_t size) noexcept
{
    const auto limit = failingSize.load (std::memory_order_relaxed);
    return limit != 0 && size >= limit && ! onAudioThread && std::this_thread::get_id() != testThread;
}

void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
{
    if (onAudioThread)
        ++audioThreadAllocations;

    if (shouldFail (size))
        return nullptr;

    if (size == 0)
        size = 1;

    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);

    void* p = nullptr;
    return posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
}

void release (void* p) noexcept
{
    if (p != nullptr && onAudioThread)
        ++audioThreadFrees;

    std::free (p);
}

void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
{
    if (void* p = allocate (size, alignment))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, static_cast<std::size_t> (a)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, static_cast<std::size_t> (a)); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

FailingAllocations::FailingAllocations (std::size_t fromBytes) noexcept { failingSize.store (fromBytes); }
FailingAllocations::~FailingAllocations() { failingSize.store (0); }

AudioThreadScope::AudioThreadScope() noexcept { onAudioThread = true; }
AudioThreadScope::~AudioThreadScope() { onAudioThread = false; }
long audioThreadFreeCount() noexcept { return audioThreadFrees.load(); }

namespace
{
class AudioThreadAllocationTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int maximumBlock = 512;

    std::unique_ptr<EmberHollowReverbAudioProcessor> processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    juce::AudioBuffer<float> storage { 2, 4 * maximumBlock };
    juce::MidiBuffer midi;
    juce::Random random { 7 };
    size_t round = 0;

    void SetUp() override
    {
        processor->setPlayConfigDetails (2, 2, rate, maximumBlock);
        processor->prepareToPlay (rate, maximumBlock);
    }

    // One block of noise on "the audio thread", of a size that changes every
    // call (longer than the prepared maximum too), with any automation the
    // host sends along in the same call.
    template <typename Automation>
    void processOneBlock (Automation&& automation)
    {
        constexpr int sizes[] = { 512, 1, 100, 0, 2000, 17, 256, 511 };
        const int n = sizes[round++ % std::size (sizes)];
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);

        AudioThreadScope audio;
        automation();
        processor->processBlock (buffer, midi);
    }

    void processOneBlock()
    {
        processOneBlock ([] {});
    }

    // Runs blocks until a stage of the current settings is in the chain (the
    // worker builds it meanwhile), then some 250 ms more, in which the stage it
    // replaced fades out and is handed back.
    void processUntilInstalledAndFaded()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (processor->getEngineStatus().settings != processor->currentStageSettings())
        {
            ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "no stage of the current settings arrived";
            processOneBlock();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        for (int i = 0; i < 30; ++i)
            processOneBlock();
    }

    void setOnAudioThread (ReverbParameter parameter, float value)
    {
        processOneBlock ([&] { parameteraccess::setValue (*processor, parameter, value); });
    }
};
} // namespace

TEST_F (AudioThreadAllocationTest, ProcessingAllocatesNothingThroughChangesInstallsAndFades)
{
    // The counter sees what the marked thread allocates.
    {
        AudioThreadScope audio;
        auto witness = std::make_unique<int> (1);
    }
    ASSERT_EQ (audioThreadAllocations.exchange (0), 1);
    ASSERT_EQ (audioThreadFrees.exchange (0), 1);

    // Steady processing first, then every kind of change as host automation
    // arrives: on the audio thread, at the start of a block.
    for (int i = 0; i < 50; ++i)
        processOneBlock();

    struct Change
    {
        ReverbParameter parameter;
        float value;
        bool rebuilds;
    };
    using P = ReverbParameter;
    const Change changes[] = {
        { P::type, 5.0f, true },   { P::quality, 1.0f, true }, { P::length, 0.9f, true }, { P::type, 20.0f, true },
        { P::quality, 3.0f, true }, { P::tone, 0.1f, false },   { P::tone, 0.9f, false },  { P::mix, 0.0f, false },
        { P::type, 7.0f, true },   { P::mix, 1.0f, false },    { P::length, 0.2f, true },
        { P::dwell, 8.0f, false }, { P::predelay, 120.0f, false }, { P::lowcut, 0.5f, false }, { P::crash, 1.0f, false },
        { P::crash, 0.0f, false }, { P::dwell, 0.0f, false },
    };

    // Every block from here on kicks the tank at a note-on (made before the
    // blocks: the host's buffer is the host's to fill).
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 17);

    for (const auto& change : changes)
    {
        SCOPED_TRACE (declarationOf (change.parameter).id);
        const auto before = processor->getEngineStatus().settings;
        setOnAudioThread (change.parameter, change.value);
        processUntilInstalledAndFaded();
        EXPECT_EQ (processor->getEngineStatus().settings != before, change.rebuilds) << change.value;
    }

    // Silence long enough for the chain to skip its work, and sound again.
    midi.clear();
    juce::AudioBuffer<float> silence (storage.getArrayOfWritePointers(), 2, maximumBlock);
    for (int i = 0; i < 500; ++i)
    {
        silence.clear();
        AudioThreadScope audio;
        processor->processBlock (silence, midi);
    }
    for (int i = 0; i < 20; ++i)
        processOneBlock();

    EXPECT_GT (processor->getEngineStatus().silentSamplesSkipped, 0);
    EXPECT_EQ (audioThreadAllocations.load(), 0);
    EXPECT_EQ (audioThreadFrees.load(), 0);
}

// A user's file of the longest kind loads while the audio runs: reading,
// converting and building happen elsewhere, and the stage that held the file
// goes back to the worker, which frees the file with it.
TEST_F (AudioThreadAllocationTest, LoadingAndDroppingALongFileAllocatesNothingOnTheAudioThread)
{
    responsefiles::ScratchFolder scratch;
    const auto file = responsefiles::write (scratch / "hall.wav", responsefiles::decayingNoise (2, 60 * 48000, 48000, 3.0, 4), 48000, 16);

    processor->loadImpulseFile (file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (processor->getImpulseFileView().loading)
    {
        ASSERT_LT (std::chrono::steady_clock::now(), deadline);
        processOneBlock();
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    ASSERT_TRUE (processor->getImpulseFileView().fileInUse) << processor->getImpulseFileView().message;
    processUntilInstalledAndFaded();
    EXPECT_NE (processor->getEngineStatus().settings.file, nullptr);

    setOnAudioThread (ReverbParameter::type, 9.0f);
    processor->removeImpulseFile();
    processUntilInstalledAndFaded();
    EXPECT_EQ (processor->getEngineStatus().settings.file, nullptr);

    EXPECT_EQ (audioThreadAllocations.load(), 0);
    EXPECT_EQ (audioThreadFrees.load(), 0);
}

namespace
{
// A response source the test can hold: while the gate is closed, the worker
// stops inside it at the start of its next build, with no chance to free the
// stages handed back to it.
struct GatedResponse
{
    std::atomic<int> type { 2 };
    std::atomic<bool> gateOpen { true };

    Reverb::Response read() const
    {
        while (! gateOpen.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return { type.load(), 2, 0.05f, nullptr };
    }
};

// Runs blocks of 64 samples of noise on "the audio thread" until `done` says so (at most 30 s).
template <typename Done>
void processReverbUntil (Reverb& reverb, Done done)
{
    std::array<std::vector<float>, 2> audio { std::vector<float> (64), std::vector<float> (64) };
    float* channels[2] = { audio[0].data(), audio[1].data() };
    juce::Random random (3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (! done())
    {
        ASSERT_LT (std::chrono::steady_clock::now(), deadline);
        for (auto& channel : audio)
            for (auto& sample : channel)
                sample = random.nextFloat() - 0.5f;

        {
            AudioThreadScope audioThread;
            reverb.process (channels, 2, 2, 64, { ToneStage::Selection::none, 1.0f, false });
        }
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
}
} // namespace

TEST (ReverbHandOff, AStalledWorkerNeverMakesTheAudioThreadFreeAStage)
{
    // Stages arrive block after block, so that every place is taken at once:
    // one running, two fading out, one waiting, and the ones they displace.
    // Then the worker stalls while the audio thread runs on, lets each of them
    // go and keeps asking for more; nothing may be freed on the audio thread.
    // Once the worker runs again, it takes everything back and builds the
    // latest response.
    GatedResponse response;
    Reverb reverb ([&response] { return response.read(); });
    reverb.prepare (48000.0, 64, 2, 2, { ToneStage::Selection::none, 1.0f, false });
    audioThreadAllocations = 0;
    audioThreadFrees = 0;

    for (int type = 3; type <= 9; ++type)
    {
        const int builds = reverb.getStatus().buildCount;
        response.type = type;
        reverb.requestResponse();
        processReverbUntil (reverb, [&] { return reverb.getStatus().buildCount > builds; });
    }

    response.gateOpen = false;
    int mostAwaiting = 0;
    int blocks = 0;
    processReverbUntil (reverb, [&]
    {
        response.type = 10 + blocks % 20;
        AudioThreadScope audioThread;
        reverb.requestResponse(); // automation on the audio thread, every block
        mostAwaiting = std::max (mostAwaiting, reverb.getStatus().stagesAwaitingWorker);
        return ++blocks >= 400; // 0.5 s: every fade has ended long before
    });

    const auto stalled = reverb.getStatus();
    EXPECT_EQ (stalled.settings.type, 9) << "nothing new arrives while the worker stalls";
    EXPECT_EQ (audioThreadAllocations.load(), 0);
    EXPECT_EQ (audioThreadFrees.load(), 0);

    response.type = 33;
    response.gateOpen = true;
    reverb.requestResponse();
    processReverbUntil (reverb, [&] { return reverb.getStatus().settings.type == 33 && reverb.getStatus().stagesAwaitingWorker == 0; });

    EXPECT_EQ (audioThreadAllocations.load(), 0);
    EXPECT_EQ (audioThreadFrees.load(), 0);
    std::cout << "stages awaiting the worker at most: " << mostAwaiting << "\n";
}

TEST (PlayerControlsOnTheAudioThread, MovingEveryControlAndKickingTheTankAllocatesNothing)
{
    // Dwell, pre-delay and low cut moving every few blocks of changing size,
    // crashes among them, at a host rate that runs the chain's converters.
    Reverb reverb ([] { return Reverb::Response { 4, 2, 0.1f, nullptr }; });
    reverb.prepare (96000.0, 512, 2, 2, { ToneStage::Selection::none, 1.0f, false });
    std::vector<float> left (2000), right (2000);
    float* channels[] = { left.data(), right.data() };
    juce::Random random { 3 };
    audioThreadAllocations = 0;
    audioThreadFrees = 0;

    constexpr int sizes[] = { 512, 1, 100, 0, 2000, 17, 256, 511 };
    for (int call = 0; call < 400; ++call)
    {
        const int n = sizes[call % std::size (sizes)];
        for (int i = 0; i < n; ++i)
            left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] = call < 300 ? random.nextFloat() - 0.5f : 0.0f;

        Reverb::Block block (ToneStage::Selection::lowPass, 0.7f);
        const int step = call / 5;
        block.controls = { (step % 3) * 0.5f, (step % 4) * 0.08, (step % 5) * 150.0f };
        if (call % 7 == 0 && n > 0)
            block.crash = { n / 2, 1.0f };

        AudioThreadScope audioThread;
        reverb.process (channels, 2, 2, n, block);
    }

    EXPECT_EQ (audioThreadAllocations.load(), 0);
    EXPECT_EQ (audioThreadFrees.load(), 0);
}
