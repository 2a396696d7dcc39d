/*
 * Renders noise and an impulse through the loaded plug-in and checks the samples that come back:
 * channel routing, pass-through at an unsupported rate, and the level and timing of the wet
 * response. Each test loads its instances and hands them to run(), which fixes the layout,
 * prepares and renders. Parameters have to be set before run(), since the whole signal is rendered
 * there.
 */
#include "HostedFixture.h"
#include "engine/ImpulsePreparation.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ParameterAccess.h"
#include "analysis/TestSignals.h"

#include <cmath>

using namespace emberhollow;

namespace
{
juce::AudioBuffer<float> noiseBuffer (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    const auto noise = testsignals::noiseChannels (channels, samples, seed, 0.5f);
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, noise[static_cast<size_t> (c)].data(), samples);
    return buffer;
}

// Sets the layout and rate, then runs the signal through in blocks as a host does.
juce::AudioBuffer<float> run (juce::AudioPluginInstance& plugin, int ins, int outs, double rate, const juce::AudioBuffer<float>& input, int block = 512)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    // EXPECT rather than ASSERT, because GoogleTest's fatal checks cannot be used in a function
    // that returns a value; after a refused layout the render still goes on.
    EXPECT_TRUE (plugin.setBusesLayout (layout));

    plugin.releaseResources();
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);

    auto channels = blockrendering::toChannels (input);
    // Two-channel noise run with ins = 1 loses its second channel here, so the mono case is
    // compared with input channel 0.
    channels.resize (static_cast<size_t> (ins));
    return blockrendering::toBuffer (blockrendering::renderInBlocks (plugin, channels, { block }, outs));
}
} // namespace

using HostedReverbTest = HostedPluginTest;

TEST_F (HostedReverbTest, MonoInFeedsBothOutputsAndStereoInFoldsToTheMean)
{
    const auto input = noiseBuffer (2, 32768, 5);

    auto spread = load();
    ASSERT_NE (spread, nullptr);
    const auto twoOut = run (*spread, 1, 2, 44100, input);
    for (int i = 0; i < twoOut.getNumSamples(); ++i)
        ASSERT_EQ (twoOut.getSample (0, i), twoOut.getSample (1, i)) << i;

    // The reverb is really there: past the dry share, the output differs from the input.
    double difference = 0.0;
    // At the default mix of 0.5 the dry share is half the input, so what remains after subtracting
    // it is the wet signal.
    for (int i = 0; i < twoOut.getNumSamples(); ++i)
        difference += std::abs (twoOut.getSample (0, i) - 0.5f * input.getSample (0, i));
    EXPECT_GT (difference / twoOut.getNumSamples(), 0.01);

    // Separate instances, so that no state of one render can reach the other.
    auto stereo = load();
    auto folded = load();
    ASSERT_NE (stereo, nullptr);
    ASSERT_NE (folded, nullptr);
    const auto both = run (*stereo, 2, 2, 44100, input);
    const auto mono = run (*folded, 2, 1, 44100, input);

    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_NEAR (mono.getSample (0, i), 0.5f * (both.getSample (0, i) + both.getSample (1, i)), 1e-6f) << i;
}

TEST_F (HostedReverbTest, UnsupportedRatePassesAudioThroughUnchanged)
{
    auto plugin = load (768000, 512); // above the highest supported rate
    ASSERT_NE (plugin, nullptr);
    const auto input = noiseBuffer (1, 8192, 8);
    const auto output = run (*plugin, 1, 2, 768000, input);

    // The mono input reaches the left output alone here, while at a supported rate both outputs
    // carry the same signal.
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
        ASSERT_EQ (output.getSample (1, i), 0.0f) << i;
    }
}

TEST_F (HostedReverbTest, ImpulseRingsOutWithTheChosenResponse)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    parameteraccess::setValue (*plugin, ReverbParameter::mix, 1.0f);  // wet only
    parameteraccess::setValue (*plugin, ReverbParameter::quality, 3); // High
    parameteraccess::setValue (*plugin, ReverbParameter::type, 16);   // MetalAmp

    juce::AudioBuffer<float> impulse (1, 44100);
    // A new AudioBuffer's contents are undefined until cleared.
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    const auto output = run (*plugin, 1, 1, 44100, impulse);

    // The response arrives undelayed: the stored response's own silence of
    // some 20 ms, then its onset, carrying the energy of the prepared response
    // (the stored one, kept to the default length 0.5, at its level gain).
    const auto prepared = prepareImpulse (44100, 3, 16, 0.5f);
    // With a unit impulse and no dry signal the output is the response itself, so the two sums of
    // squares compare directly.
    double expected = 0.0;
    for (const float v : prepared.samples)
        expected += static_cast<double> (v) * v;
    // The split at 441 samples is 10 ms at 44.1 kHz. An onset left at -1, when nothing exceeds
    // 1e-6, fails the lower bound below.
    double early = 0.0, energy = 0.0;
    int onset = -1;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        const double x = output.getSample (0, i);
        (i < 441 ? early : energy) += x * x;
        if (onset < 0 && std::abs (x) > 1e-6)
            onset = i;
    }

    EXPECT_LT (early, 1e-12) << "nothing before the onset but float rounding";
    EXPECT_NEAR (energy, expected, 0.05 * expected);
    EXPECT_GT (onset, 441);
    EXPECT_LT (onset, 1536) << "no frame delay before the onset";
}
