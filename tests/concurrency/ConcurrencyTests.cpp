// The audio thread processes while another thread changes parameters,
// restores saved states or opens and closes the editor, as hosts do. Run under
// ThreadSanitizer this shows that the hand-off of stages built on the loader's
// worker to the audio thread, and everything else the threads share, is free
// of races.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/ToneLaw.h"
#include "testsupport/ParameterAccess.h"

using namespace emberhollow;

namespace
{
using parameteraccess::setValue;

// A stereo processor prepared as a host prepares it before starting the audio thread.
std::unique_ptr<EmberHollowReverbAudioProcessor> preparedProcessor (double rate, int block)
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);
    return processor;
}

// A stress loop runs for its time and until the threads have done enough
// alongside each other (sanitizers slow the builds down a lot), within 60 s.
bool keepGoing (std::chrono::steady_clock::time_point start, int seconds, bool doneEnough)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return elapsed < std::chrono::seconds (60) && (elapsed < std::chrono::seconds (seconds) || ! doneEnough);
}

// What the audio thread did, for the other threads to watch.
struct AudioRun
{
    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::atomic<long> blocks { 0 };
    std::atomic<int> installs { 0 }; // blocks that started with a stage of new settings
};

// Processes blocks of noise until told to stop, taking the block sizes in turn
// and noting any non-finite output and every new stage; `beforeBlock` runs
// first in each round (automation on the audio thread). The engine status is
// read on the audio thread itself, between its blocks.
template <typename BeforeBlock>
std::thread audioThread (EmberHollowReverbAudioProcessor& processor, std::vector<int> sizes, AudioRun& run, BeforeBlock beforeBlock)
{
    return std::thread ([&processor, sizes, &run, beforeBlock]() mutable
    {
        juce::AudioBuffer<float> storage (2, *std::max_element (sizes.begin(), sizes.end()));
        juce::MidiBuffer midi;
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        auto installed = processor.getEngineStatus().settings;

        for (size_t round = 0; run.running.load(); ++round)
        {
            beforeBlock (run.blocks.load());

            const int n = sizes[round % sizes.size()];
            juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, noise (random));

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        run.finite = false;

            if (const auto now = processor.getEngineStatus().settings; now != installed)
            {
                installed = now;
                ++run.installs;
            }

            ++run.blocks;
        }
    });
}

// Waits until the audio thread starts a block with a new stage (at most 1 s:
// a burst may have ended on the settings already running).
void waitForInstall (const AudioRun& run)
{
    const int before = run.installs.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    while (run.installs.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Once the audio thread has stopped: renders offline from here on, so every
// block waits for the build a change asked for, and runs `count` blocks.
void renderOffline (juce::AudioProcessor& processor, int block, int count)
{
    processor.setNonRealtime (true);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

// Sets the settings the tests check at the end. "type" moves last and to a
// value it did not have, so the last build asked for reads all of them.
void setFinalSettings (juce::AudioProcessor& processor)
{
    setValue (processor, ReverbParameter::type, 11.0f);
    setValue (processor, ReverbParameter::quality, 3.0f);
    setValue (processor, ReverbParameter::length, 0.3f);
    setValue (processor, ReverbParameter::tone, 0.2f);
    setValue (processor, ReverbParameter::mix, 0.0f);
    setValue (processor, ReverbParameter::type, 12.0f);
}

// The chain runs a stage of the final settings and the tone law's cutoff for
// them (as far as the tone's dead band lets it move).
void expectFinalSettingsInstalled (EmberHollowReverbAudioProcessor& processor)
{
    const auto status = processor.getEngineStatus();
    EXPECT_TRUE (status.installed);
    EXPECT_TRUE (status.settings == processor.currentStageSettings());
    EXPECT_EQ (status.settings.type, 12);
    EXPECT_EQ (status.settings.quality, 3);
    EXPECT_FLOAT_EQ (status.settings.length, 0.3f);
    // The tone law last ran for a value within the dead band of the final 0.2.
    EXPECT_LE (std::abs (processor.getRememberedSettings().tone - 0.2f), 0.05f + 1e-6f);
    EXPECT_EQ (status.lowPassCutoffHz, toneSettingFor (processor.getRememberedSettings().tone).cutoffHz);
    EXPECT_GT (status.impulseLength, 0);
}

// At mix 0 a block comes out as it went in.
void expectDryAtMixZero (juce::AudioProcessor& processor, int block)
{
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < block; ++i)
    {
        buffer.setSample (0, i, i % 2 == 0 ? 0.25f : 0.0f);
        buffer.setSample (1, i, i % 3 == 0 ? -0.5f : 0.125f);
    }
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;
}
} // namespace

TEST (Concurrency, AutomationRestoresAndPresetsWhileProcessing)
{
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

    AudioRun run;
    auto audio = audioThread (*processor, { block }, run, [] (long) {});

    // The window's timer and the host's saves read the preset and the state meanwhile.
    std::atomic<bool> reading { true };
    std::thread reader ([&]
    {
        while (reading.load())
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            // One view: another thread may switch sides between two.
            const auto side = processor->getPresetView().comparisonSide;
            EXPECT_TRUE (side == 0 || side == 1) << side;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Any of the five parameters, a whole saved state, a program change or an
    // A/B switch, in random order and in bursts, for three seconds and until
    // 100 blocks and 20 new stages have run alongside. (Lengths up to half keep
    // the builds quicker.)
    const auto start = std::chrono::steady_clock::now();
    int changes = 0;

    for (int burst = 0; keepGoing (start, 3, run.blocks.load() >= 100 && run.installs.load() >= 20); ++burst)
    {
        for (int i = 0; i < 25; ++i, ++changes)
        {
            const auto what = static_cast<int> (random() % (parameterCount + 3));
            if (what < parameterCount)
            {
                const auto parameter = static_cast<ReverbParameter> (what);
                const float value = unit (random);
                parameteraccess::setNormalised (*processor, parameter, parameter == ReverbParameter::length ? 0.5f * value : value);
            }
            else if (what == parameterCount + 1)
            {
                processor->setCurrentProgram (static_cast<int> (random() % static_cast<unsigned> (processor->getNumPrograms())));
            }
            else if (what == parameterCount + 2)
            {
                processor->showComparisonSide (static_cast<int> (random() % 2));
            }
            else
            {
                const auto& state = savedStates[random() % savedStates.size()];
                processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        // A pause after each burst lets a stage of its last settings arrive.
        setValue (*processor, ReverbParameter::type, static_cast<float> (1 + burst % impulseResponseCount));
        ++changes;
        waitForInstall (run);
    }

    run.running = false;
    audio.join();
    reading = false;
    reader.join();

    std::cout << changes << " changes, " << run.blocks.load() << " blocks, " << run.installs.load() << " new stages, "
              << processor->getEngineStatus().buildCount << " builds\n";
    EXPECT_TRUE (run.finite.load());
    EXPECT_GE (run.blocks.load(), 100);
    EXPECT_GE (run.installs.load(), 20);
    EXPECT_GE (processor->getEngineStatus().buildCount, run.installs.load());
    EXPECT_GT (changes, 100);

    // The last values take effect: 100 ms of blocks end any fade, and the next
    // block after the changes has a stage built from them.
    renderOffline (*processor, block, 20);
    setFinalSettings (*processor);
    renderOffline (*processor, block, 20);
    expectFinalSettingsInstalled (*processor);
    expectDryAtMixZero (*processor, block);
}

TEST (Concurrency, BurstsOfTypeQualityAndLengthAutomationWhileBlockSizesVary)
{
    // A control thread sweeps "type" through every response in a burst, now and
    // then with "quality" and "length", while the audio thread processes blocks
    // whose size changes every call (longer than prepared ones too). The worker
    // builds one stage at a time from the settings as they are when it starts,
    // so a burst costs a build or two, not one per change; the audio thread
    // installs what arrives at the start of its blocks.
    auto processor = preparedProcessor (44100, 512);

    AudioRun run;
    auto audio = audioThread (*processor, { 512, 1, 100, 2000, 17, 256, 0, 511 }, run, [] (long) {});

    const auto start = std::chrono::steady_clock::now();
    std::mt19937 random (4);
    int changes = 0;

    for (int burst = 0; keepGoing (start, 2, run.blocks.load() >= 200 && run.installs.load() >= 20); ++burst)
    {
        for (int type = 1; type <= impulseResponseCount; ++type, ++changes)
            setValue (*processor, ReverbParameter::type, static_cast<float> (burst % 2 == 0 ? type : impulseResponseCount + 1 - type));

        if (burst % 3 == 0)
        {
            setValue (*processor, ReverbParameter::quality, static_cast<float> (1 + random() % 3));
            setValue (*processor, ReverbParameter::length, 0.05f + 0.4f * static_cast<float> (random() % 100) / 100.0f);
            changes += 2;
        }

        waitForInstall (run);
    }

    run.running = false;
    audio.join();
    const int builds = processor->getEngineStatus().buildCount;
    std::cout << changes << " changes, " << run.blocks.load() << " blocks, " << run.installs.load() << " new stages, " << builds << " builds\n";

    EXPECT_TRUE (run.finite.load());
    EXPECT_GE (run.installs.load(), 20);
    EXPECT_GE (builds, run.installs.load());
    EXPECT_LT (builds, changes / 4) << changes << " changes";

    renderOffline (*processor, 512, 10);
    setFinalSettings (*processor);
    renderOffline (*processor, 512, 10);
    expectFinalSettingsInstalled (*processor);
    expectDryAtMixZero (*processor, 512);
}

TEST (Concurrency, EditorOpensAndClosesWhileAudioRunsAndAutomates)
{
    // The host's audio thread processes and automates "type" and "quality"
    // (each change asks the open editor for a new layout and the worker for a
    // stage) while the message thread opens an editor, runs its timer ticks
    // and closes it again.
    constexpr int block = 128;
    auto processor = preparedProcessor (44100, block);

    AudioRun run;
    std::mt19937 automationRandom (3);
    auto audio = audioThread (*processor, { block }, run, [&processor, automationRandom] (long count) mutable
    {
        if (count % 4 == 0)
            setValue (*processor, count % 8 == 0 ? ReverbParameter::type : ReverbParameter::quality, static_cast<float> (1 + automationRandom() % 3));
    });

    const auto start = std::chrono::steady_clock::now();
    int opened = 0;

    while (keepGoing (start, 2, run.blocks.load() >= 100 && opened >= 5))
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

    run.running = false;
    audio.join();

    EXPECT_TRUE (run.finite.load());
    EXPECT_GE (opened, 5);
    EXPECT_GE (run.blocks.load(), 100);
    EXPECT_GT (processor->getLayoutRequestCount(), 10);
    EXPECT_GT (processor->getEngineStatus().buildCount, 0);
}

TEST (Concurrency, EditorAndAutomationChangeTheResponseAtTheSameMoment)
{
    // The editor (a thread of its own here) and host automation (on the audio
    // thread, before its blocks) both move "type", "quality" and "length" as
    // fast as they can. Each change runs the reactions on its writer's thread.
    // Afterwards the remembered values agree with the parameters, the reverb
    // runs a stage of them, and later changes take effect as usual.
    constexpr int block = 128;
    auto processor = preparedProcessor (48000, block);

    const auto change = [&processor] (std::mt19937& random)
    {
        switch (random() % 3)
        {
            case 0: setValue (*processor, ReverbParameter::type, static_cast<float> (1 + random() % impulseResponseCount)); break;
            case 1: setValue (*processor, ReverbParameter::quality, static_cast<float> (1 + random() % 3)); break;
            default: setValue (*processor, ReverbParameter::length, 0.05f + 0.3f * static_cast<float> (random() % 100) / 100.0f); break;
        }
    };

    AudioRun run;
    std::mt19937 automationRandom (5);
    std::atomic<bool> automating { true };
    auto audio = audioThread (*processor, { block }, run, [&change, &automating, automationRandom] (long) mutable
    {
        if (automating.load())
            for (int i = 0; i < 8; ++i)
                change (automationRandom);
    });

    std::mt19937 editorRandom (6);
    const auto start = std::chrono::steady_clock::now();
    int editorChanges = 0;
    while (keepGoing (start, 2, run.blocks.load() >= 200 && run.installs.load() >= 10))
    {
        change (editorRandom);
        ++editorChanges;
    }

    automating = false;
    run.running = false;
    audio.join();

    std::cout << editorChanges << " editor changes, " << run.blocks.load() << " blocks with automation, " << run.installs.load() << " new stages\n";
    EXPECT_TRUE (run.finite.load());
    EXPECT_GE (run.installs.load(), 10);

    const auto remembered = processor->getRememberedSettings();
    EXPECT_EQ (remembered.type, juce::roundToInt (parameteraccess::valueOf (*processor, ReverbParameter::type)));
    EXPECT_EQ (remembered.quality, juce::roundToInt (parameteraccess::valueOf (*processor, ReverbParameter::quality)));
    EXPECT_LE (std::abs (remembered.length - parameteraccess::valueOf (*processor, ReverbParameter::length)), declarationOf (ReverbParameter::length).deadBand);

    // Offline, the latest stage catches up in its first call and is heard as
    // soon as the fades of earlier changes have ended (20 ms, 7.5 blocks).
    renderOffline (*processor, block, 10);
    const auto status = processor->getEngineStatus();
    EXPECT_EQ (status.settings.type, remembered.type);
    EXPECT_EQ (status.settings.quality, remembered.quality);

    // And a remembered value that lagged would swallow the next change.
    setFinalSettings (*processor);
    renderOffline (*processor, block, 10);
    expectFinalSettingsInstalled (*processor);
}
