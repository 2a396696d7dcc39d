// The audio thread processes while another thread changes parameters and
// restores saved states, as hosts do. Run under ThreadSanitizer this shows that
// a reload never overlaps the block chain and nothing else races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "plugin/PluginProcessor.h"

namespace
{
juce::RangedAudioParameter& parameter (juce::AudioProcessor& p, const char* id)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->paramID == id)
            return *ranged;
    throw std::runtime_error (id);
}

void setValue (juce::AudioProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}
} // namespace

TEST (Concurrency, AutomationAndRestoresWhileProcessing)
{
    juce::ScopedJuceInitialiser_GUI runtime;
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    constexpr int block = 256;
    processor->setPlayConfigDetails (2, 2, 48000, block);
    processor->prepareToPlay (48000, block);

    juce::MemoryBlock savedState;
    setValue (*processor, "type", 9.0f);
    processor->getStateInformation (savedState);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, noise (random));

            processor->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;

            ++blocks;
        }
    });

    // Change parameters until the audio thread has run a good number of blocks and
    // reloads alongside (bounded in time: sanitizers slow the reloads down a lot).
    std::mt19937 random (2);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    const int reloadsBefore = processor->getReloadCount();
    int changes = 0;

    while ((blocks.load() < 100 || processor->getReloadCount() - reloadsBefore < 20) && std::chrono::steady_clock::now() < giveUp)
    {
        switch (changes++ % 6)
        {
            case 0: setValue (*processor, "type", static_cast<float> (1 + random() % 38)); break;
            case 1: setValue (*processor, "quality", static_cast<float> (1 + random() % 3)); break;
            case 2: setValue (*processor, "length", 0.01f + 0.5f * static_cast<float> (random() % 1000) / 1000.0f); break;
            case 3: setValue (*processor, "tone", static_cast<float> (random() % 100) / 100.0f); break;
            case 4: setValue (*processor, "mix", static_cast<float> (random() % 100) / 100.0f); break;
            default: processor->setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize())); break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The last values take effect: the next block rebuilds from them.
    setValue (*processor, "type", 12.0f);
    setValue (*processor, "quality", 3.0f);
    setValue (*processor, "length", 0.3f);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    running = false;
    audio.join();

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_TRUE (finite.load());
    EXPECT_GE (blocks.load(), 100);
    EXPECT_GE (processor->getReloadCount() - reloadsBefore, 20);
    EXPECT_EQ (processor->lastType, 12);
    EXPECT_EQ (processor->lastQuality, 3);
    EXPECT_EQ (processor->engineQuality, 3);
    EXPECT_TRUE (processor->convolverLeft.isReady());
    EXPECT_TRUE (processor->convolverRight.isReady());
    const int kept = 4 * (static_cast<int> ((processor->lengthParameter->get() * 4.0f) * 48000.0f) / 4);
    EXPECT_EQ (processor->convolverLeft.getImpulseLength(), kept);
}
