#include "HostedFixture.h"

#include "engine/RateFactors.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ParameterAccess.h"
#include "analysis/TestSignals.h"

#include <cmath>

using namespace emberhollow;

// What a host sees of the streaming wet path: any cut of the stream into blocks,
// changes of settings while audio runs, the tail it reports, automated mix.
namespace
{
using Signal = blockrendering::Channels;

Signal noise (int channels, int samples, unsigned seed)
{
    return testsignals::noiseChannels (channels, samples, seed, 0.5f);
}
} // namespace

class HostedStreamingTest : public HostedPluginTest
{
protected:
    static void setValue (juce::AudioPluginInstance& plugin, ReverbParameter parameter, float normalised)
    {
        parameteraccess::setNormalised (plugin, parameter, normalised);
    }

    // A loaded module with the layout, settings (normalised values by table entry) and
    // rate, prepared for blocks of up to maximumBlock samples.
    std::unique_ptr<juce::AudioPluginInstance> prepared (int channels, double rate, std::map<ReverbParameter, float> settings, int maximumBlock = 512)
    {
        auto plugin = load (rate, maximumBlock);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        EXPECT_TRUE (plugin->setBusesLayout (layout));

        for (const auto& [parameter, value] : settings)
            setValue (*plugin, parameter, value);

        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (rate, maximumBlock);
        plugin->prepareToPlay (rate, maximumBlock);
        return plugin;
    }

    // Runs the signal through in blocks whose sizes cycle through `pattern`;
    // before block k, atBlock (k) may change settings as automation would.
    static Signal render (juce::AudioPluginInstance& plugin, const Signal& input, const std::vector<int>& pattern,
                          const std::function<void (int)>& atBlock = {})
    {
        return blockrendering::renderInBlocks (plugin, input, pattern, 0, atBlock);
    }

    // Largest magnitude from sample `from` on.
    static double peak (const Signal& x, size_t from = 0)
    {
        double p = 0.0;
        for (const auto& c : x)
            for (auto v = c.begin() + static_cast<std::ptrdiff_t> (std::min (from, c.size())); v != c.end(); ++v)
                p = std::max (p, std::abs (static_cast<double> (*v)));
        return p;
    }

    static double largestDifference (const Signal& a, const Signal& b, size_t from = 0)
    {
        double d = 0.0;
        for (size_t c = 0; c < a.size(); ++c)
            for (size_t i = from; i < a[c].size(); ++i)
                d = std::max (d, std::abs (static_cast<double> (a[c][i]) - b[c][i]));
        return d;
    }

    // Largest change from one sample to the next over [from, to).
    static double largestStep (const std::vector<float>& x, size_t from, size_t to)
    {
        double s = 0.0;
        for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
            s = std::max (s, std::abs (static_cast<double> (x[i]) - x[i - 1]));
        return s;
    }
};

TEST_F (HostedStreamingTest, AnyBlockPatternGivesTheOutputOfSteadyBlocks)
{
    // Steady blocks of the prepared maximum against 1-sample blocks, a pattern
    // that changes every call (empty calls included) and an occasional short
    // block, at each common rate from 8 to 384 kHz and each quality, in stereo.
    const std::vector<std::vector<int>> patterns = { { 1 }, { 64, 17, 256, 1, 100, 511, 0, 512 }, { 512, 512, 100, 512 }, { 512, 100, 1, 77, 256 } };

    for (double rate : commonHostRates)
    {
        for (int quality : { 1, 2, 3 })
        {
            const std::map<ReverbParameter, float> settings = { { ReverbParameter::mix, 1.0f }, { ReverbParameter::quality, (quality - 1) / 2.0f }, { ReverbParameter::length, 0.1f } };
            const auto input = noise (2, static_cast<int> (rate / 5), 7);
            auto steadyPlugin = prepared (2, rate, settings);
            const auto steady = render (*steadyPlugin, input, { 512 });
            ASSERT_GT (peak (steady), 0.05);

            for (const auto& pattern : patterns)
            {
                if (pattern.size() == 1 && rate != 44100.0)
                    continue; // 1-sample blocks once per quality is enough

                auto plugin = prepared (2, rate, settings);
                const auto varied = render (*plugin, input, pattern);
                EXPECT_LE (largestDifference (steady, varied), 1e-6 * peak (steady))
                    << rate << " Hz, quality " << quality << ", pattern of " << pattern.size();
            }
        }
    }
}

TEST_F (HostedStreamingTest, ALongResponseKeepsRingingAcrossBlockSizeChanges)
{
    const std::map<ReverbParameter, float> settings = { { ReverbParameter::mix, 1.0f }, { ReverbParameter::length, 1.0f }, { ReverbParameter::type, parameteraccess::normalised (ReverbParameter::type, 6) } };
    Signal impulse (2, std::vector<float> (88200));
    impulse[0][0] = impulse[1][0] = 1.0f;

    auto steadyPlugin = prepared (2, 44100, settings, 1024);
    const auto steady = render (*steadyPlugin, impulse, { 1024 });
    auto plugin = prepared (2, 44100, settings, 1024);
    const auto varied = render (*plugin, impulse, { 256, 1024, 100, 1, 733, 64 });

    EXPECT_GT (peak (steady, 66150), 1e-4) << "still ringing after 1.5 s";
    EXPECT_LE (largestDifference (steady, varied), 1e-6 * peak (steady));
}

TEST_F (HostedStreamingTest, ATypeChangeMidStreamFadesWithoutAClickAndIsHeard)
{
    // Full rate, so the new response's output can be compared sample by sample
    // with a plug-in that had it from the start, once the new engine has heard
    // a whole response's length of input.
    const auto input = noise (1, 66150, 3);
    const float typeA = 0.0f, typeB = parameteraccess::normalised (ReverbParameter::type, 16);
    auto settings = [] (float type) { return std::map<ReverbParameter, float> { { ReverbParameter::mix, 1.0f }, { ReverbParameter::quality, 1.0f }, { ReverbParameter::length, 0.05f }, { ReverbParameter::type, type } }; };

    auto onlyB = prepared (1, 44100, settings (typeB));
    const auto reference = render (*onlyB, input, { 256 });
    auto onlyA = prepared (1, 44100, settings (typeA));
    const auto before = render (*onlyA, input, { 256 });

    auto plugin = prepared (1, 44100, settings (typeA));
    const int changeBlock = 52; // 0.3 s
    const auto output = render (*plugin, input, { 256 }, [&] (int block)
    {
        if (block == changeBlock)
            setValue (*plugin, ReverbParameter::type, typeB);

        // Give the loader's worker, in one pause right after the change, more
        // time than a build takes even under the sanitizers, so that the new
        // response comes in at the same block on any machine and the fade
        // meets the same samples.
        if (block == changeBlock + 1)
            juce::Thread::sleep (1000);
    });

    // The new stage is primed with the input so far, so from the fade's end the
    // output is the reference's to float rounding, its own largest step included.
    const size_t change = static_cast<size_t> (changeBlock) * 256;
    const double ownStep = std::max (largestStep (before[0], 4410, change), largestStep (reference[0], 4410, reference[0].size()));
    EXPECT_LE (largestStep (output[0], change, change + 8820), ownStep * (1.0 + 1e-5)) << "no click at the change";
    EXPECT_LE (largestDifference (output, reference, 52920), 1e-5 * peak (reference)) << "the new response is heard";
    EXPECT_GT (largestDifference (output, before, 52920), 0.01) << "and not the old one";
}

TEST_F (HostedStreamingTest, ReportedTailFollowsLengthAndType)
{
    auto tailFor = [&] (float length, float type)
    {
        auto plugin = prepared (2, 48000, { { ReverbParameter::length, length }, { ReverbParameter::type, type } });
        return plugin->getTailLengthSeconds();
    };

    // 70's Spring (type 1) is longer than 2 s; Mode 01 (type 17) is under 1 s.
    const double short1 = tailFor (parameteraccess::normalised (ReverbParameter::length, 0.25), 0.0f);
    const double long1 = tailFor (1.0f, 0.0f);
    EXPECT_NEAR (short1, 1.0, 0.05) << "length 0.25 keeps 1 s";
    EXPECT_GT (long1, 2.0);
    EXPECT_LT (long1, 4.1);
    const float mode01Type = parameteraccess::normalised (ReverbParameter::type, 17);
    const double mode01 = tailFor (1.0f, mode01Type);
    EXPECT_LT (mode01, 1.0);
    EXPECT_NEAR (tailFor (0.5f, mode01Type), mode01, 1e-9) << "a response shorter than the length keeps its own";
}

TEST_F (HostedStreamingTest, AutomatedMixRampsInsteadOfStepping)
{
    // With the same input the dry and wet signals are the same in every run, so
    // the mix in force at each sample can be read back from the output:
    // m = (y - dry) / (wet - dry).
    const auto input = noise (1, 8192, 5);
    auto wetPlugin = prepared (1, 44100, { { ReverbParameter::mix, 1.0f } });
    const auto wet = render (*wetPlugin, input, { 512 });

    auto plugin = prepared (1, 44100, { { ReverbParameter::mix, 0.8f } });
    const auto output = render (*plugin, input, { 512 }, [&] (int block)
    {
        if (block == 8)
            setValue (*plugin, ReverbParameter::mix, 0.3f);
    });

    const double perSample = 0.5 / (0.015 * 44100); // the ramp's own change per sample
    double previous = 0.8;
    size_t previousIndex = 4095;
    int settledAt = -1;

    for (size_t i = 4096; i < 8192; ++i)
    {
        const double dry = input[0][i], w = wet[0][i];
        if (std::abs (w - dry) < 0.05)
            continue; // too close to read the mix from

        const double m = (output[0][i] - dry) / (w - dry);
        EXPECT_LE (previous - m, perSample * static_cast<double> (i - previousIndex) + 1e-4) << i;
        EXPECT_GE (m, 0.3 - 1e-3) << i;
        if (settledAt < 0 && m < 0.3 + 1e-4)
            settledAt = static_cast<int> (i);
        previous = m;
        previousIndex = i;
    }

    EXPECT_GT (settledAt, 4096 + 600) << "ramped over about 15 ms, not stepped";
    EXPECT_LT (settledAt, 4096 + 700);
}
