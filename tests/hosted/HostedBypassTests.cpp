// The host's bypass is the one JUCE's VST3 wrapper adds: these tests hold its
// ID, its sound (the dry signal, exactly) and its place in the saved state, and
// measure the switch itself, which must not click.

#include "HostedFixture.h"
#include "analysis/TestSignals.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// A stereo sine, the signal on which a step at the switch is easiest to hear.
juce::AudioBuffer<float> sineInput (int samples)
{
    const auto tone = testsignals::sine (samples, 220.0 / rate, 0.5);
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, tone.data(), samples);
    return buffer;
}

// A host starts its audio: without this the host passes nothing to the plug-in.
void startAudio (juce::AudioPluginInstance& plugin)
{
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
}

// Runs input[from, to) through the plug-in in host blocks, writing the output.
void runRange (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
               int from, int to)
{
    juce::MidiBuffer midi;
    for (int start = from; start < to; start += block)
    {
        const int n = std::min (block, to - start);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, start, n);
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, buffer, c, 0, n);
    }
}

// Largest sample-to-sample step of either channel over [from, to).
float largestStep (const juce::AudioBuffer<float>& x, int from, int to)
{
    float largest = 0.0f;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = std::max (from, 1); i < to; ++i)
            largest = std::max (largest, std::abs (x.getSample (c, i) - x.getSample (c, i - 1)));
    return largest;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}
} // namespace

using HostedBypassTest = HostedPluginTest;

TEST_F (HostedBypassTest, TheHostsBypassKeepsTheWrappersIdAndName)
{
    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    EXPECT_EQ (bypass, parameterNamed (*plugin, "Bypass"));
    // 'byps', the ID JUCE's wrapper gives the bypass it adds.
    auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass);
    ASSERT_NE (withId, nullptr);
    EXPECT_EQ (withId->getParameterID(), juce::String (0x62797073u));
    EXPECT_EQ (bypass->getNumSteps(), 2);
}

// A sine through the reverb at the default mix; the host bypasses at 1 s and
// brings the reverb back at 1.5 s. Neither switch may step further than the
// signal steps by itself, and in between the output is the input, exactly.
TEST_F (HostedBypassTest, SwitchingIsClickFreeAndBypassIsTheDrySignal)
{
    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    startAudio (*plugin);

    const int second = (int) rate;
    const int on = second, off = second + second / 2, end = 2 * second;
    const auto input = sineInput (end);
    juce::AudioBuffer<float> output (2, end);

    runRange (*plugin, input, output, 0, on);
    bypass->setValueNotifyingHost (1.0f);
    runRange (*plugin, input, output, on, off);
    bypass->setValueNotifyingHost (0.0f);
    runRange (*plugin, input, output, off, end);

    // The signal's own steps: the reverb running, well before the switch.
    const float own = largestStep (output, second / 2, on);
    const int around = (int) (0.05 * rate);
    const float atBypass = largestStep (output, on - around, on + around);
    const float atReturn = largestStep (output, off - around, off + around);
    // What cutting straight from the reverb to the dry signal would step by.
    const float hardCut = std::max (std::abs (output.getSample (0, on - 1) - input.getSample (0, on)),
                                    std::abs (output.getSample (1, on - 1) - input.getSample (1, on)));

    std::cout << "largest step: signal " << own << ", at bypass " << atBypass << ", at return " << atReturn
              << ", a hard cut at bypass " << hardCut << "\n";

    // A straight-line cross-fade between two signals can step a little more
    // than either does on its own; a click steps many times more (the hard cut).
    EXPECT_LE (atBypass, own * 1.25f);
    EXPECT_LE (atReturn, own * 1.25f);
    EXPECT_GT (hardCut, 4.0f * own) << "the fixture must be able to show a click";

    // The switch takes the mix's ramp time; after it, bypass is JUCE's: the input as it is.
    const int fade = (int) std::ceil (0.015 * rate);
    EXPECT_EQ (largestDifference (output, input, on + fade, off), 0.0f);
    EXPECT_GT (largestDifference (output, input, off + fade, end), 0.01f) << "the reverb did not come back";
}

// The wrapper keeps the bypass in its own part of the saved state; a project
// saved bypassed opens bypassed and sounds dry from the first block.
TEST_F (HostedBypassTest, AProjectSavedBypassedOpensBypassed)
{
    juce::MemoryBlock saved;
    {
        auto plugin = load (rate, block);
        ASSERT_NE (plugin, nullptr);
        plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
        saved = saveState (*plugin);
    }

    auto restored = load (rate, block);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);
    startAudio (*restored);

    const auto input = sineInput (4 * block);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    runRange (*restored, input, output, 0, input.getNumSamples());
    EXPECT_EQ (largestDifference (output, input, 0, input.getNumSamples()), 0.0f);
}
