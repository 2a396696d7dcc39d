// The audio thread processes while another thread changes parameters,
// restores saved states or opens and closes the editor, as hosts do. Run under
// ThreadSanitizer this shows that a reload never overlaps the block chain and
// nothing else races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/ToneLaw.h"
#include "tests/support/ParameterAccess.h"

namespace
{
using parameteraccess::setParameter;

// A stereo processor prepared as a host prepares it before starting the audio thread.
std::unique_ptr<EmberHollowReverbAudioProcessor> preparedProcessor (double rate, int block)
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);
    return processor;
}

// A stress loop runs for its time and until the threads have done enough
// alongside each other (sanitizers slow the reloads down a lot), within 60 s.
bool keepGoing (std::chrono::steady_clock::time_point start, int seconds, bool doneEnough)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return elapsed < std::chrono::seconds (60) && (elapsed < std::chrono::seconds (seconds) || ! doneEnough);
}

// Processes noise blocks until told to stop, noting any non-finite output;
// `beforeBlock` runs first in each round (automation on the audio thread).
template <typename BeforeBlock>
std::thread audioThread (juce::AudioProcessor& processor, int block, std::atomic<bool>& running, std::atomic<bool>& finite,
                         std::atomic<long>& blocks, BeforeBlock beforeBlock)
{
    return std::thread ([&processor, block, &running, &finite, &blocks, beforeBlock]() mutable
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

        while (running.load())
        {
            beforeBlock (blocks.load());

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, noise (random));

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;

            ++blocks;
        }
    });
}
} // namespace

TEST (Concurrency, AutomationAndRestoresWhileProcessing)
{
    juce::ScopedJuceInitialiser_GUI runtime;
    constexpr int block = 256;
    auto processor = preparedProcessor (48000, block);

    // Saved states of assorted settings to restore at random.
    std::vector<juce::MemoryBlock> savedStates (4);
    std::mt19937 random (2);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto& state : savedStates)
    {
        for (auto* param : processor->getParameters())
            param->setValueNotifyingHost (unit (random));
        processor->getStateInformation (state);
    }

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> finite { true };
    auto audio = audioThread (*processor, block, running, finite, blocks, [] (long) {});

    // Any of the five parameters, or a whole saved state, in random order, for
    // three seconds and until 100 blocks and 20 reloads have run alongside.
    // (Lengths up to half keep the reloads quicker.)
    const auto start = std::chrono::steady_clock::now();
    const int reloadsBefore = processor->getReloadCount();
    int changes = 0;

    while (keepGoing (start, 3, blocks.load() >= 100 && processor->getReloadCount() - reloadsBefore >= 20))
    {
        ++changes;
        const auto what = random() % 6;
        if (what < 5)
        {
            const float value = unit (random);
            processor->getParameters()[static_cast<int> (what)]->setValueNotifyingHost (what == 0 ? 0.5f * value : value);
        }
        else
        {
            const auto& state = savedStates[random() % savedStates.size()];
            processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // The last values take effect: the next block rebuilds from them.
    setParameter (*processor, "type", 12.0f);
    setParameter (*processor, "quality", 3.0f);
    setParameter (*processor, "length", 0.3f);
    setParameter (*processor, "tone", 0.2f);
    setParameter (*processor, "mix", 0.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    running = false;
    audio.join();

    // Mix 0: the block comes out as it went in.
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < block; ++i)
        buffer.setSample (i % 2, i, 0.25f);
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_TRUE (finite.load());
    EXPECT_GE (blocks.load(), 100);
    EXPECT_GE (processor->getReloadCount() - reloadsBefore, 20);
    EXPECT_GT (changes, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;

    OnePoleFilter expectedLowPass;
    expectedLowPass.init (true, 48000, toneSettingFor (0.2f).cutoffHz);
    EXPECT_EQ (processor->toneLowPassLeft.getCoefficient(), expectedLowPass.getCoefficient());
    EXPECT_EQ (processor->toneLowPassRight.getCoefficient(), expectedLowPass.getCoefficient());

    EXPECT_EQ (processor->lastType, 12);
    EXPECT_EQ (processor->lastQuality, 3);
    EXPECT_EQ (processor->engineQuality, 3);
    EXPECT_TRUE (processor->convolverLeft.isReady());
    EXPECT_TRUE (processor->convolverRight.isReady());
    const int kept = 4 * (static_cast<int> ((processor->lengthParameter->get() * 4.0f) * 48000.0f) / 4);
    EXPECT_EQ (processor->convolverLeft.getImpulseLength(), kept);
}

TEST (Concurrency, EditorOpensAndClosesWhileAudioRunsAndAutomates)
{
    // The host's audio thread processes and automates "type" and "quality"
    // (each change asks the open editor for a new layout) while the message
    // thread opens an editor, runs its timer ticks and closes it again.
    juce::ScopedJuceInitialiser_GUI runtime;
    constexpr int block = 128;
    auto processor = preparedProcessor (44100, block);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> finite { true };
    std::mt19937 automationRandom (3);
    auto audio = audioThread (*processor, block, running, finite, blocks, [&processor, automationRandom] (long count) mutable
    {
        if (count % 4 == 0)
            setParameter (*processor, count % 8 == 0 ? "type" : "quality", static_cast<float> (1 + automationRandom() % 3));
    });

    const auto start = std::chrono::steady_clock::now();
    int opened = 0;

    while (keepGoing (start, 2, blocks.load() >= 100 && opened >= 5))
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (processor->getActiveEditor(), editor.get());
        ++opened;

        auto& ours = dynamic_cast<EmberHollowReverbAudioProcessorEditor&> (*editor);
        ours.stopTimer();
        for (int tick = 0; tick < 3; ++tick)
            ours.timerCallback();

        // As JUCE's plug-in wrappers close it: the processor lets go first.
        processor->editorBeingDeleted (editor.get());
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
        editor.reset();
    }

    running = false;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GE (opened, 5);
    EXPECT_GE (blocks.load(), 100);
    EXPECT_GT (processor->getLayoutRequestCount(), 10);
}
