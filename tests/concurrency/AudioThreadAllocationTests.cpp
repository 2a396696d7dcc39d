// Processing never allocates or frees: not in steady blocks, not in the block
// that installs a new stage, not while a stage fades out or when it is handed
// back, at any block size. The program replaces the global operator new and
// delete and counts the calls made on a thread while it is marked as the
// audio thread, so the loader's worker and the test itself allocate freely.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <thread>

#include "plugin/PluginProcessor.h"
#include "testsupport/ParameterAccess.h"

namespace
{
thread_local bool onAudioThread = false;
std::atomic<long> audioThreadAllocations { 0 };
std::atomic<long> audioThreadFrees { 0 };

void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
{
    if (onAudioThread)
        ++audioThreadAllocations;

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

namespace
{
// Marks the current thread as the audio thread while it lives.
struct AudioThreadScope
{
    AudioThreadScope() noexcept { onAudioThread = true; }
    ~AudioThreadScope() { onAudioThread = false; }
};

class AudioThreadAllocationTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int maximumBlock = 512;

    juce::ScopedJuceInitialiser_GUI runtime;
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

    void setOnAudioThread (const char* id, float value)
    {
        processOneBlock ([&] { parameteraccess::setParameter (*processor, id, value); });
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
        const char* id;
        float value;
        bool rebuilds;
    };
    const Change changes[] = {
        { "type", 5.0f, true },   { "quality", 1.0f, true }, { "length", 0.9f, true }, { "type", 20.0f, true },
        { "quality", 3.0f, true }, { "tone", 0.1f, false },   { "tone", 0.9f, false },  { "mix", 0.0f, false },
        { "type", 7.0f, true },   { "mix", 1.0f, false },    { "length", 0.2f, true },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.id);
        const auto before = processor->getEngineStatus().settings;
        setOnAudioThread (change.id, change.value);
        processUntilInstalledAndFaded();
        EXPECT_EQ (processor->getEngineStatus().settings != before, change.rebuilds) << change.value;
    }

    // Silence long enough for the chain to skip its work, and sound again.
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
