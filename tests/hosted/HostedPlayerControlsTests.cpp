#include "HostedFixture.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ParameterAccess.h"
#include "analysis/TestSignals.h"

#include <cmath>

// The player's controls as a host drives them: a crash from a MIDI note-on or
// from the "crash" parameter lands on its stream sample however the host cuts
// the stream, with dwell, pre-delay and low cut away from neutral.
namespace
{
using Signal = blockrendering::Channels;

constexpr double rate = 44100.0;
constexpr int maximumBlock = 512;
constexpr int firstKick = 3000, secondKick = 5000;

std::unique_ptr<juce::AudioPluginInstance> prepared (std::unique_ptr<juce::AudioPluginInstance> plugin)
{
    if (plugin == nullptr)
        return nullptr;

    const std::pair<ReverbParameter, double> settings[] = {
        { ReverbParameter::mix, 1.0 },  { ReverbParameter::length, 0.1 },   { ReverbParameter::dwell, 7.0 },
        { ReverbParameter::predelay, 20.0 }, { ReverbParameter::lowcut, 0.3 },
    };
    for (const auto& [entry, value] : settings)
        parameteraccess::setValue (*plugin, entry, value);

    plugin->releaseResources();
    plugin->setRateAndBufferSizeDetails (rate, maximumBlock);
    plugin->prepareToPlay (rate, maximumBlock);
    return plugin;
}

// Note-ons at the stream samples given, with their velocities.
blockrendering::MidiFor noteOnsAt (std::vector<std::pair<int, juce::uint8>> notes)
{
    return [notes] (int start, int n, juce::MidiBuffer& midi)
    {
        for (const auto& [at, velocity] : notes)
            if (at >= start && at < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40, velocity), at - start);
    };
}

using blockrendering::largestDifference;
} // namespace

class HostedPlayerControlsTest : public HostedPluginTest
{
protected:
    static std::unique_ptr<juce::AudioPluginInstance> prepared() { return ::prepared (load (rate, maximumBlock)); }
};

TEST_F (HostedPlayerControlsTest, ACrashByNoteOnOrByParameterLandsOnItsSampleInAnyBlockPattern)
{
    const auto input = testsignals::noiseChannels (2, 9000, 5, 0.05f);
    const auto notes = noteOnsAt ({ { firstKick, 127 }, { secondKick, 64 } });

    auto quietPlugin = prepared();
    ASSERT_NE (quietPlugin, nullptr);
    const auto uncrashed = blockrendering::renderInBlocks (*quietPlugin, input, { maximumBlock });

    auto steadyPlugin = prepared();
    const auto steady = blockrendering::renderInBlocks (*steadyPlugin, input, { maximumBlock }, 0, {}, notes);
    const double heard = largestDifference (steady, uncrashed);
    ASSERT_GT (heard, 0.1) << "the crashes are heard";

    for (const auto& pattern : std::vector<std::vector<int>> { { 1 }, { 64, 17, 256, 1, 100, 511, 0, 512 }, { 7, 0, 300 } })
    {
        auto plugin = prepared();
        const auto varied = blockrendering::renderInBlocks (*plugin, input, pattern, 0, {}, notes);
        EXPECT_LE (largestDifference (steady, varied), 1e-6 * heard) << "note-ons, a pattern of " << pattern.size();
    }

    // The first kick by the parameter's rising edge at the block that starts
    // on its sample (full strength, as velocity 127), the second by MIDI.
    for (const int block : { 100, 250 })
    {
        auto plugin = prepared();
        auto& crash = parameteraccess::parameterAt (*plugin, ReverbParameter::crash);
        const auto pressed = [&crash, block] (int call)
        {
            if (call * block == firstKick)
                crash.setValueNotifyingHost (1.0f);
            else if (call * block == firstKick + block)
                crash.setValueNotifyingHost (0.0f);
        };
        const auto byParameter = blockrendering::renderInBlocks (*plugin, input, { block }, 0, pressed, noteOnsAt ({ { secondKick, 64 } }));
        EXPECT_LE (largestDifference (steady, byParameter), 1e-6 * heard) << "the parameter, in blocks of " << block;
    }
}

// A bounce rendered twice gives the same crashes: each prepare starts them
// from the same seed, and a held "crash" does not kick again after it.
TEST_F (HostedPlayerControlsTest, TheSameBounceTwiceGivesTheSameCrash)
{
    const Signal silence (2, std::vector<float> (6000));
    auto plugin = prepared();
    ASSERT_NE (plugin, nullptr);
    const auto notes = noteOnsAt ({ { 100, 127 } });
    const auto first = blockrendering::renderInBlocks (*plugin, silence, { 256 }, 0, {}, notes);

    plugin->releaseResources();
    plugin->prepareToPlay (rate, maximumBlock);
    const auto second = blockrendering::renderInBlocks (*plugin, silence, { 256 }, 0, {}, notes);

    const auto peak = blockrendering::peak (first);
    EXPECT_GT (peak, 0.05);
    EXPECT_LT (peak, 1.0) << "loud, but below full scale";
    EXPECT_TRUE (first == second);
}
