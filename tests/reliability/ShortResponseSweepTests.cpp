// Responses from a single sample up to a few partitions long, as a user's
// file or as the shortest "length" of a built-in one, through the processor as
// a host runs it: a response of any length is used, at every file rate,
// channel count, quality and host rate, and sounds the same after a project
// is saved and opened again. Sanitizer builds take the longer files, the file
// rates and the host rates in rotation (BlockSweep.h).
#include "BlockSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "engine/ImpulseNames.h"
#include "plugin/PluginProcessor.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ResponseFiles.h"
#include "analysis/TestSignals.h"
#include "analysis/SignalAnalysis.h"

using namespace emberhollow;

namespace
{
using blockrendering::Channels;

constexpr double fileRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 384000.0 };

// Every length up to 64 samples (each remainder of the decimation factors, and
// the lengths the engine runs with a direct head alone), then each side of the
// partition sizes the engine cuts longer responses into.
std::vector<int> fileLengths()
{
    std::vector<int> lengths;
    for (int n = 1; n <= 64; ++n)
        lengths.push_back (n);
    for (int size = 128; size <= 4096; size *= 2)
        lengths.insert (lengths.end(), { size - 1, size, size + 1 });
    return lengths;
}

// A click dying away over a few samples, a little faster in the right
// channel: every sample counts, and its sound lies low enough that the
// quality's band keeps its level. The click is loud enough that its level gain
// stays below the cap (maximumLevelGain) even at 384 kHz, where most of a
// single sample's energy lies above the audio band.
Channels clickFile (int channels, int length)
{
    Channels samples (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));
    for (size_t c = 0; c < samples.size(); ++c)
        for (size_t i = 0; i < samples[c].size(); ++i)
            samples[c][i] = (c == 0 ? 0.9f : 0.8f) * std::pow (c == 0 ? 0.7f : 0.5f, static_cast<float> (i));
    return samples;
}

// Host blocks that change every call, from none to the prepared maximum.
const std::vector<int> blockPattern { 1, 512, 0, 17, 256, 3, 64, 511, 2, 100 };
constexpr int maximumBlock = 512;

// Fully wet, rendering offline (each block waits for the build a change asked
// for), and prepared once, as a host has an instance before a file reaches it
// (at a rate it passes through dry, which builds nothing).
std::unique_ptr<EmberHollowReverbAudioProcessor> wetProcessor()
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->setNonRealtime (true);
    parameteraccess::setValue (*processor, ReverbParameter::mix, 1.0);
    sweep::prepare (*processor, 2, sweep::rates[sweep::supportedRates], maximumBlock);
    return processor;
}

// Pink noise at -12 dBFS RMS, repeated: after the response has filled, the
// wet of the last period is the steady state, whose level the response's
// pink-noise gain sets.
struct PinkInput
{
    Channels channels;
    size_t period = 0;

    static size_t periodAt (double rate) { return rate > 96000.0 ? 8192 : rate > 48000.0 ? 4096 : 2048; }

    PinkInput (double rate, int inputs, size_t periods)
    {
        period = periodAt (rate);
        const auto& noise = periodAt (rate, period);
        channels.assign (static_cast<size_t> (inputs), std::vector<float> (period * periods));
        for (auto& channel : channels)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = noise[i % period];
    }

private:
    // One period for each rate, made once.
    static const std::vector<float>& periodAt (double rate, size_t length)
    {
        static std::map<double, std::vector<float>> made;
        auto& noise = made[rate];
        if (noise.empty())
            for (double x : analysis::periodicPinkNoise (length, rate, 3))
                noise.push_back (static_cast<float> (0.25 * x));
        return noise;
    }
};

bool allFinite (const Channels& channels)
{
    return std::all_of (channels.begin(), channels.end(), [] (const std::vector<float>& c)
    {
        return std::all_of (c.begin(), c.end(), [] (float x) { return std::isfinite (x); });
    });
}

// Level of the last period in dB, of the channels' mean power (the level
// gain of a stereo response is one for both channels, from their mean power).
double levelOfLastPeriod (const Channels& channels, size_t period)
{
    double sum = 0.0;
    for (const auto& x : channels)
        for (size_t i = x.size() - period; i < x.size(); ++i)
            sum += static_cast<double> (x[i]) * x[i];
    return 10.0 * std::log10 (sum / static_cast<double> (period * channels.size()) + 1e-30);
}

struct PlayCase
{
    double hostRate;
    int quality;
    int channels;
};

// What one instance plays for each case, and whether it played it sensibly.
class FilePlayer
{
public:
    explicit FilePlayer (EmberHollowReverbAudioProcessor& p) : processor (p) {}

    Channels play (const PlayCase& c, double fileSeconds)
    {
        sweep::setQuality (processor, c.quality);
        EXPECT_TRUE (sweep::prepare (processor, c.channels, c.hostRate, maximumBlock));
        const auto status = processor.getEngineStatus();
        EXPECT_TRUE (status.installed);
        EXPECT_NE (status.settings.file, nullptr) << "the file is in use";
        EXPECT_GT (status.impulseLength, 0);

        // The tail is the whole file (it is far shorter than "length"), the
        // decimating filter and the converters' ring-out, nothing more.
        const double tail = processor.getTailLengthSeconds();
        EXPECT_GE (tail, fileSeconds);
        EXPECT_LE (tail, fileSeconds + 0.012);

        // The response fills within the periods before the last.
        const auto tailSamples = static_cast<size_t> (std::ceil (tail * c.hostRate));
        const size_t period = PinkInput::periodAt (c.hostRate);
        const size_t periods = 2 + (tailSamples + period - 1) / period;
        const PinkInput steady (c.hostRate, c.channels, std::min<size_t> (periods, 3));
        auto output = blockrendering::renderInBlocks (processor, steady.channels, blockPattern);

        EXPECT_TRUE (allFinite (output));
        if (periods <= 3)
        {
            // Matched to pink noise like a built-in response: the wet is as
            // loud as the dry, within what the quality's band and the file's
            // own rate take away (Low keeps about 5 kHz; an 8 kHz file, 4).
            EXPECT_NEAR (levelOfLastPeriod (output, steady.period) - levelOfLastPeriod (steady.channels, steady.period), 0.0, 3.0);
        }
        return output;
    }

private:
    EmberHollowReverbAudioProcessor& processor;
};

// A response depends on the host rate only through its set rate (44.1 or 48
// kHz): each file plays at a rate of each family (of the other family only,
// under sanitizers, in turn), the host-rate factor taking turns across the
// files, at every quality.
std::vector<PlayCase> playCasesFor (size_t turn)
{
    std::vector<PlayCase> cases;
    const double families[2][3] = { { 44100.0, 88200.0, 176400.0 }, { 48000.0, 96000.0, 192000.0 } };
    for (size_t family = 0; family < 2; ++family)
    {
        if (! sweep::inTurn (family, turn, 2))
            continue;
        const double rate = families[family][(turn + family) % 3];
        for (int quality : { 1, 2, 3 })
        {
            // Both layouts across the qualities: a stereo file in a mono
            // instance is its mean, a mono file feeds both channels.
            const int channels = 1 + static_cast<int> ((turn + family + static_cast<size_t> (quality)) % 2);
            cases.push_back ({ rate, quality, channels });
        }
    }
    return cases;
}
} // namespace

TEST (ShortResponseSweep, EveryShortFileLoadsPlaysAndReopensAlike)
{
    responsefiles::ScratchFolder scratch;
    const auto lengths = fileLengths();
    int files = 0, plays = 0;

    for (size_t l = 0; l < lengths.size(); ++l)
    {
        const int length = lengths[l];
        if (length > 64 && ! sweep::inTurn (l, 0, 4))
            continue;

        for (size_t r = 0; r < std::size (fileRates); ++r)
        {
            if (! sweep::inTurn (r, l, 2))
                continue;
            const double fileRate = fileRates[r];
            for (int fileChannels : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << length << " samples at " << fileRate << " Hz, " << fileChannels << " ch");
                const auto file = responsefiles::write (scratch / "click.wav", clickFile (fileChannels, length), fileRate, 32);
                const double fileSeconds = length / fileRate;

                auto first = wetProcessor();
                first->loadImpulseFile (file);
                first->waitForImpulseFile();
                const auto view = first->getImpulseFileView();
                ASSERT_TRUE (view.fileInUse) << view.message;
                EXPECT_FALSE (view.messageIsProblem) << view.message;
                // (A file above 48 kHz is kept at 48 kHz, one sample of it at least.)
                EXPECT_NEAR (view.fileSeconds, fileSeconds, 1.0 / 48000.0);
                EXPECT_NEAR (view.usedSeconds, fileSeconds, 1.0 / 48000.0);

                const auto cases = playCasesFor (l + r + static_cast<size_t> (fileChannels));
                FilePlayer firstPlayer (*first);
                std::vector<Channels> heard;
                for (const auto& c : cases)
                {
                    SCOPED_TRACE (testing::Message() << c.hostRate << " Hz, quality " << c.quality << ", " << c.channels << " ch");
                    heard.push_back (firstPlayer.play (c, fileSeconds));
                }

                // The project saved and opened in a new instance.
                juce::MemoryBlock state;
                first->getStateInformation (state);
                first.reset();
                auto reopened = wetProcessor();
                reopened->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                ASSERT_TRUE (reopened->getImpulseFileView().fileInUse);
                FilePlayer reopenedPlayer (*reopened);
                for (size_t k = 0; k < cases.size(); ++k)
                {
                    const auto& c = cases[k];
                    SCOPED_TRACE (testing::Message() << "reopened, " << c.hostRate << " Hz, quality " << c.quality << ", " << c.channels << " ch");
                    const auto again = reopenedPlayer.play (c, fileSeconds);
                    for (size_t channel = 0; channel < again.size(); ++channel)
                        EXPECT_EQ (testsignals::largestDifference (again[channel], heard[k][channel]), 0.0) << "channel " << channel;
                }

                ++files;
                plays += static_cast<int> (2 * cases.size());
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    }

    std::cout << "played " << files << " files in " << plays << " settings\n";
}

TEST (ShortResponseSweep, AOneSampleFileAtHighIsAScaledCopyOfTheInput)
{
    // At High nothing filters or delays the wet but the host-rate converters.
    // At the set rates the wet is the input times the click's sign (its level
    // gain undoes its size); above them, on music below 8 kHz (where the
    // converters pass everything), the same delayed by a few samples.
    responsefiles::ScratchFolder scratch;

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const double setRate = impulseSetRateFor (rate);
        const auto file = responsefiles::write (scratch / "one.wav", Channels { { -0.25f } }, setRate, 32);
        auto processor = wetProcessor();
        processor->loadImpulseFile (file);
        processor->waitForImpulseFile();
        ASSERT_TRUE (processor->getImpulseFileView().fileInUse) << processor->getImpulseFileView().message;
        sweep::setQuality (*processor, 3);
        ASSERT_TRUE (sweep::prepare (*processor, 1, rate, maximumBlock));

        const size_t length = 4 * PinkInput::periodAt (rate);
        const auto music = analysis::lowPassed (analysis::periodicPinkNoise (length, rate, 5), rate, 8000.0);
        const std::vector<float> dry (music.begin(), music.end());
        const auto wet = blockrendering::renderInBlocks (*processor, { dry }, blockPattern)[0];

        // The lag at which the wet best matches the inverted dry, and how well.
        const size_t from = length / 4;
        double best = -1.0, gain = 0.0;
        size_t bestLag = 0;
        for (size_t lag = 0; lag < (rate == setRate ? 1 : 64); ++lag)
        {
            double product = 0.0, wetEnergy = 0.0, dryEnergy = 0.0;
            for (size_t i = from; i < length; ++i)
            {
                product -= static_cast<double> (wet[i]) * dry[i - lag];
                wetEnergy += static_cast<double> (wet[i]) * wet[i];
                dryEnergy += static_cast<double> (dry[i - lag]) * dry[i - lag];
            }
            if (product / std::sqrt (wetEnergy * dryEnergy) > best)
            {
                best = product / std::sqrt (wetEnergy * dryEnergy);
                gain = std::sqrt (wetEnergy / dryEnergy);
                bestLag = lag;
            }
        }
        // (The converters delay by a fraction of a sample too.)
        EXPECT_GT (best, rate == setRate ? 0.9999999 : 0.995) << "at lag " << bestLag;
        EXPECT_NEAR (gain, 1.0, rate == setRate ? 1e-6 : 0.01);
        EXPECT_LT (bestLag, 32u);
    }
}

TEST (ShortResponseSweep, EveryBuiltInResponsePlaysAtTheShortestLength)
{
    // "length" 0.01 keeps 40 ms of a built-in response (441 samples at Low
    // quality at 44.1 kHz), and all of a response shorter than that.
    for (size_t r = 0; r < static_cast<size_t> (sweep::supportedRates); ++r)
    {
        const double rate = sweep::rates[r];
        for (int quality : { 1, 2, 3 })
        {
            auto processor = wetProcessor();
            parameteraccess::setValue (*processor, ReverbParameter::length, 0.01);
            sweep::setQuality (*processor, quality);
            const PinkInput input (rate, 2, 2);

            for (int type = 1; type <= impulseResponseCount; ++type)
            {
                if (! sweep::inTurn (static_cast<size_t> (type), r + static_cast<size_t> (quality), 3))
                    continue;
                SCOPED_TRACE (testing::Message() << impulseResponseNames[type - 1] << " at " << rate << " Hz, quality " << quality);
                parameteraccess::setValue (*processor, ReverbParameter::type, type);
                ASSERT_TRUE (sweep::prepare (*processor, 2, rate, maximumBlock));
                const auto status = processor->getEngineStatus();
                ASSERT_TRUE (status.installed);
                EXPECT_EQ (status.settings.type, type);
                EXPECT_GT (status.impulseLength, 0);
                EXPECT_LE (processor->getTailLengthSeconds(), 0.04 + 0.012);

                EXPECT_TRUE (allFinite (blockrendering::renderInBlocks (*processor, input.channels, blockPattern)));
            }
        }
    }
}
