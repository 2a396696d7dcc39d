// The wet path on its own: the installed stage's convolution however the
// stream is cut, a new stage faded in over the old one, the hand-back of
// finished stages, skipping, and a rate it does not support.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/ChangeFade.h"
#include "engine/ImpulsePreparation.h"
#include "engine/ReverbChain.h"
#include "engine/StagePriming.h"
#include "ReverbHarness.h"
#include "testsupport/DirectConvolution.h"
#include "analysis/TestSignals.h"

using namespace emberhollow;

namespace
{
using testsignals::largestDifference;
using testsignals::peak;

constexpr int maximumBlock = 512;
constexpr float responseLength = 0.02f; // "length": 80 ms of response

std::unique_ptr<ConvolutionStage> stageFor (const ReverbChain& chain, int quality, int type, int channels = 1)
{
    ConvolutionStage::Settings settings;
    settings.setRate = chain.getImpulseSetRate();
    settings.quality = quality;
    settings.type = type;
    settings.length = responseLength;
    settings.channels = channels;
    settings.maximumBlockSize = chain.getMaximumSetRateBlock();
    return ConvolutionStage::build (settings).stage;
}

// A chain prepared as the processor prepares it, with no tone, taken at once.
// (The unheard filters' cutoffs let them settle quickly in silence.)
void prepare (ReverbChain& chain, double hostRate)
{
    chain.prepare (hostRate, maximumBlock);
    chain.setTone (ToneStage::Selection::none, 8000, 2000, ReverbChain::ToneChange::jump);
}

// One channel through the chain in calls whose sizes are taken in turn from `sizes`.
std::vector<float> run (ReverbChain& chain, const std::vector<float>& x, const std::vector<int>& sizes)
{
    std::vector<float> wet (x.size());
    size_t call = 0;
    for (size_t start = 0; start < x.size();)
    {
        const auto n = std::min (static_cast<size_t> (sizes[call++ % sizes.size()]), x.size() - start);
        const float* in = x.data() + start;
        float* out = wet.data() + start;
        chain.process (&in, &out, 1, static_cast<int> (n));
        start += n;
    }
    return wet;
}

// Noise with a stretch of silence longer than the response, so the chain's
// own skipping of silence runs in the middle of the stream.
std::vector<float> noiseWithAGap (int length, unsigned seed)
{
    auto x = testsignals::noise (length, seed, 0.5f);
    std::fill (x.begin() + length / 3, x.begin() + 2 * length / 3, 0.0f);
    return x;
}

const std::vector<std::vector<int>> callPatterns = { { 1 }, { 64, 17, 256, 1, 0, 511, 512 }, { 3000, 100 }, { 8193 } };
} // namespace

TEST (ReverbChain, AtFullRateTheWetSignalIsTheStagesConvolution)
{
    // 44.1 kHz and "High": no rate change anywhere, so the wet signal is the
    // input convolved with the prepared response, whatever the calls.
    ReverbChain chain;
    prepare (chain, 44100);
    const auto h = prepareImpulse (44100, 3, 2, responseLength).samples;
    const auto x = noiseWithAGap (30000, 1);
    const auto reference = directConvolution (x, h);

    for (const auto& sizes : callPatterns)
    {
        prepare (chain, 44100);
        auto stage = stageFor (chain, 3, 2);
        ASSERT_TRUE (chain.install (stage));
        EXPECT_LE (largestDifference (run (chain, x, sizes), reference), 1e-5 * peak (reference)) << "first call " << sizes[0];
        EXPECT_GT (chain.getSilentSamplesSkipped(), 0) << "the silent stretch was skipped";
    }
}

TEST (ReverbChain, AnySplitOfTheStreamGivesTheOutputOfSteadyCalls)
{
    // Host rates with a rate change before and after the stage, every quality.
    for (double rate : { 48000.0, 96000.0, 176400.0 })
        for (int quality : { 1, 2, 3 })
        {
            ReverbChain chain;
            const auto x = noiseWithAGap (static_cast<int> (rate / 2), 2);
            prepare (chain, rate);
            auto stage = stageFor (chain, quality, 16);
            ASSERT_TRUE (chain.install (stage));
            const auto steady = run (chain, x, { maximumBlock });
            ASSERT_GT (peak (steady), 0.05);

            for (const auto& sizes : callPatterns)
            {
                prepare (chain, rate);
                stage = stageFor (chain, quality, 16);
                ASSERT_TRUE (chain.install (stage));
                // Float rounding only: partial blocks are transformed where calls
                // end. It scales with the input, which is louder than this short,
                // level-matched response's output.
                EXPECT_LE (largestDifference (run (chain, x, sizes), steady), 2e-6 * peak (x))
                    << rate << " Hz, quality " << quality << ", first call " << sizes[0];
            }
        }
}

TEST (ReverbChain, ANewStageFadesInOverTheOldOneAndIsHandedBack)
{
    // The old stage's output fades out linearly over 20 ms while the new one,
    // fed from the moment it is installed, is heard in full.
    ReverbChain chain;
    prepare (chain, 44100);
    const auto x = testsignals::noise (12000, 3, 0.5f);
    const int installAt = 4096;
    const int fadeSamples = static_cast<int> (std::lround (changeFadeSeconds * 44100));

    auto oldStage = stageFor (chain, 3, 2);
    const auto* oldPointer = oldStage.get();
    ASSERT_TRUE (chain.install (oldStage));
    auto out = run (chain, std::vector<float> (x.begin(), x.begin() + installAt), { 256 });

    auto newStage = stageFor (chain, 3, 16);
    ASSERT_TRUE (chain.install (newStage));
    EXPECT_EQ (newStage, nullptr) << "the chain took the stage";
    EXPECT_TRUE (chain.isFading());

    // Calls of 256: the old stage comes back after the call in which its fade ends.
    std::vector<float> rest (x.begin() + installAt, x.end());
    std::unique_ptr<ConvolutionStage> handedBack;
    size_t handedBackAfter = 0;
    for (size_t start = 0; start < rest.size(); start += 256)
    {
        const size_t n = std::min<size_t> (256, rest.size() - start);
        float* samples = rest.data() + start;
        const float* in = samples;
        chain.process (&in, &samples, 1, static_cast<int> (n));
        if (auto finished = chain.takeFinishedStage())
        {
            EXPECT_EQ (handedBack, nullptr) << "handed back once";
            handedBack = std::move (finished);
            handedBackAfter = start + n;
        }
    }
    out.insert (out.end(), rest.begin(), rest.end());
    EXPECT_FALSE (chain.isFading());
    EXPECT_EQ (handedBack.get(), oldPointer);
    EXPECT_EQ (handedBackAfter, static_cast<size_t> ((fadeSamples + 255) / 256 * 256));

    auto fromInstall = x;
    std::fill (fromInstall.begin(), fromInstall.begin() + installAt, 0.0f);
    const auto oldOutput = directConvolution (x, prepareImpulse (44100, 3, 2, responseLength).samples);
    const auto newOutput = directConvolution (fromInstall, prepareImpulse (44100, 3, 16, responseLength).samples);

    std::vector<double> expected (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const int intoFade = static_cast<int> (i) - installAt;
        const double oldGain = intoFade < 0 ? 1.0 : 1.0 - std::min (intoFade, fadeSamples) / static_cast<double> (fadeSamples);
        expected[i] = oldGain * oldOutput[i] + newOutput[i];
    }
    EXPECT_LE (largestDifference (out, expected), 1e-5 * peak (expected));
}

TEST (ReverbChain, InstallWaitsWhileTwoStagesAreStillFading)
{
    ReverbChain chain;
    prepare (chain, 48000);
    std::vector<std::unique_ptr<ConvolutionStage>> stages;
    for (int type : { 1, 2, 3, 4 })
        stages.push_back (stageFor (chain, 1, type));

    ASSERT_TRUE (chain.install (stages[0]));
    ASSERT_TRUE (chain.install (stages[1]));
    ASSERT_TRUE (chain.install (stages[2]));
    const auto* refused = stages[3].get();
    EXPECT_FALSE (chain.install (stages[3])) << "two stages fading already";
    EXPECT_EQ (stages[3].get(), refused) << "a refused stage stays with the caller";

    // Once the fades are over (silence counts too) both come back, and there is room again.
    run (chain, std::vector<float> (2400), { maximumBlock });
    EXPECT_NE (chain.takeFinishedStage(), nullptr);
    EXPECT_NE (chain.takeFinishedStage(), nullptr);
    EXPECT_EQ (chain.takeFinishedStage(), nullptr);
    EXPECT_TRUE (chain.install (stages[3]));
    EXPECT_EQ (stages[3], nullptr);
}

TEST (ReverbChain, SkippingSilenceKeepsTheStreamAsIfZerosHadPassed)
{
    // At 192 kHz and "Low" the stream is decimated by 16 in all, so a skip of
    // any length must move every converter's phase on exactly as processing
    // zeros would, or the later output shifts. A stage still fading out keeps
    // the reference chain from skipping silence on its own: its zeros really
    // run through the converters.
    const auto x = testsignals::noise (20000, 4, 0.5f);
    for (int skipped : { 1, 3, 5, 17, 1001 })
    {
        ReverbChain skipping, processing;
        for (auto* chain : { &skipping, &processing })
        {
            prepare (*chain, 192000);
            for (int type : { 5, 6 })
            {
                auto stage = stageFor (*chain, 1, type);
                ASSERT_TRUE (chain->install (stage));
            }
        }

        skipping.skip (skipped);
        run (processing, std::vector<float> (static_cast<size_t> (skipped)), { maximumBlock });
        EXPECT_EQ (processing.getSilentSamplesSkipped(), 0);
        EXPECT_EQ (run (skipping, x, { maximumBlock }), run (processing, x, { maximumBlock })) << skipped;
    }
}

TEST (ReverbChain, AnUnsupportedRateGivesSilence)
{
    ReverbChain chain;
    prepare (chain, 768000);
    EXPECT_FALSE (chain.isSupportedRate());
    auto stage = stageFor (chain, 3, 2);
    ASSERT_TRUE (chain.install (stage));
    chain.skip (100);

    auto samples = testsignals::noise (3000, 5);
    float* channels[] = { samples.data() };
    chain.process (channels, channels, 1, static_cast<int> (samples.size()));
    EXPECT_TRUE (std::all_of (samples.begin(), samples.end(), [] (float v) { return v == 0.0f; }));
}

TEST (ReverbChain, WithoutAStageBadInputIsHeardAsSilenceOrClamped)
{
    // Nothing installed at full rate: the set-rate signal passes unconvolved,
    // with non-finite samples as zeros and absurd levels clamped.
    ReverbChain chain;
    prepare (chain, 44100);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> x = { 0.25f, nan, -0.5f, inf, 1.0e6f, -inf, -1.0e6f, 0.125f };
    const std::vector<float> expected = { 0.25f, 0.0f, -0.5f, 0.0f, 1.0e4f, 0.0f, -1.0e4f, 0.125f };
    EXPECT_EQ (run (chain, x, { 3 }), expected);
}

// A stage primed while the stream ran on (as on the worker, while the audio
// thread keeps going) is fed what it missed from the history, at most one
// call's samples again (and 64 more) per call, takes over once it has caught
// up, and from the fade's end sounds as one that ran from the start.
TEST (ReverbChain, APrimedStageCatchesUpInBoundedSlicesOrAtOnceAndTakesOver)
{
    const auto x = testsignals::noise (30000, 17, 0.5f);
    constexpr int call = 64, primedAt = 8192, installedAt = 8192 + 40 * call;

    // The new response in a chain where it ran from the start.
    ReverbChain steady;
    prepare (steady, 44100);
    auto alone = stageFor (steady, 3, 9);
    ASSERT_TRUE (steady.install (alone));
    const auto expected = run (steady, x, { call });

    // 40 calls (2560 samples) behind. In slices, at most 128 are fed per
    // 64-sample call: the 39th call's slice reaches the stream, and it takes
    // over there. At once, the first call feeds all of it.
    const struct
    {
        ReverbChain::CatchUp mode;
        int calls;
    } cases[] = { { ReverbChain::CatchUp::inSlices, 39 }, { ReverbChain::CatchUp::atOnce, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.calls);
        ReverbChain chain;
        prepare (chain, 44100);
        chain.setCatchUp (c.mode);
        auto old = stageFor (chain, 2, 5);
        ASSERT_TRUE (chain.install (old));
        std::vector<float> out;
        auto append = [&] (const std::vector<float>& part) { out.insert (out.end(), part.begin(), part.end()); };
        append (run (chain, { x.begin(), x.begin() + primedAt }, { call }));

        auto primed = stageFor (chain, 3, 9);
        StagePriming::primeFromHistory (*primed, chain.getHistory());
        EXPECT_EQ (primed->getStreamPosition().position, primedAt);
        append (run (chain, { x.begin() + primedAt, x.begin() + installedAt }, { call }));

        ASSERT_TRUE (chain.install (primed));
        ASSERT_NE (chain.getPendingStage(), nullptr);
        int calls = 0;
        size_t position = installedAt;
        while (chain.getPendingStage() != nullptr && calls < 100)
        {
            append (run (chain, { x.begin() + static_cast<long> (position), x.begin() + static_cast<long> (position + call) }, { call }));
            position += call;
            ++calls;
        }
        EXPECT_EQ (calls, c.calls);
        EXPECT_NE (chain.getStage(), nullptr);
        append (run (chain, { x.begin() + static_cast<long> (position), x.end() }, { call }));

        const size_t fadeEnd = position + static_cast<size_t> (changeFadeSeconds * 44100) + call;
        const std::vector<float> heard (out.begin() + static_cast<long> (fadeEnd), out.end());
        const std::vector<float> had (expected.begin() + static_cast<long> (fadeEnd), expected.end());
        ASSERT_EQ (heard.size(), had.size());
        EXPECT_LE (largestDifference (heard, had), 1e-5 * peak (expected));
    }
}

TEST (Reverb, OfflineAStageThatWaitedWhileLiveTakesOverInTheCallThatInstallsIt)
{
    // Two changes in a row leave two stages fading, so a third waits for a
    // place, and waits through live calls while its priming falls behind the
    // stream. Once the first fade has ended it is installed: offline it takes
    // over in that call, live it catches up in slices over the calls after.
    constexpr double rate = 48000;
    constexpr int call = 64, liveCalls = 10;
    const int fadeCalls = static_cast<int> (std::ceil (changeFadeSeconds * rate / call));

    auto callsUntilHeard = [&] (bool offlineAtTheEnd)
    {
        ReverbHarness harness (rate, 1, ReverbHarness::builtIn (2), {}, call);
        const auto x = testsignals::noise (call, 5, 0.5f);
        auto process = [&] (bool offline)
        {
            auto samples = x;
            float* channels[] = { samples.data() };
            harness.engine().process (channels, 1, 1, call, Reverb::Block (ToneStage::Selection::none, 1.0f, offline));
        };

        process (true);
        for (const int type : { 3, 4, 5 })
        {
            harness.change (ReverbHarness::builtIn (type));
            process (true);
        }
        EXPECT_EQ (harness.engine().getStatus().settings.type, 4) << "type 5 waits while two stages fade";
        for (int i = 0; i < liveCalls; ++i)
            process (false);

        int calls = 0;
        while (harness.engine().getStatus().settings.type != 5 && calls < 100)
        {
            process (offlineAtTheEnd);
            ++calls;
        }
        return calls;
    };

    // The first fade began with the call that installed type 3, three calls
    // before the live ones.
    const int fadeEndsAfter = fadeCalls - liveCalls - 3;
    EXPECT_EQ (callsUntilHeard (true), fadeEndsAfter + 1);
    // Live, a stage about 700 samples behind catches up 128 a call.
    EXPECT_GT (callsUntilHeard (false), fadeEndsAfter + 5);
}

// What the history holds is read back as written; a position written over,
// not yet written or from before a reset is refused.
TEST (InputHistory, ReadsWhatIsHeldAndRefusesTheRest)
{
    InputHistory history;
    const auto a = testsignals::noise (1000, 3, 0.5f), b = testsignals::noise (1000, 4, 0.5f);
    const float* both[] = { a.data(), b.data() };
    history.write (both, 2, 1000);
    std::vector<float> back (600);

    ASSERT_TRUE (history.read (1, 300, 600, back.data(), history.getEpoch()));
    EXPECT_TRUE (std::equal (back.begin(), back.end(), b.begin() + 300));
    EXPECT_FALSE (history.read (0, 900, 200, back.data(), history.getEpoch())) << "not written yet";

    const unsigned before = history.getEpoch();
    history.writeSilence (InputHistory::capacity - 500);
    EXPECT_FALSE (history.read (0, 300, 600, back.data(), before)) << "written over";
    ASSERT_TRUE (history.read (0, 600, 400, back.data(), before));
    EXPECT_TRUE (std::equal (back.begin(), back.begin() + 400, a.begin() + 600));

    history.reset();
    EXPECT_FALSE (history.read (0, 0, 10, back.data(), before)) << "reset since";

    // One channel written: the second holds the same.
    const float* mono[] = { a.data() };
    history.write (mono, 1, 1000);
    std::vector<float> second (1000);
    ASSERT_TRUE (history.read (1, 0, 1000, second.data(), history.getEpoch()));
    EXPECT_EQ (second, a);

    // A write and reads across the end of the ring.
    const long long straddle = InputHistory::capacity - 300;
    history.writeSilence (static_cast<int> (straddle - history.getWritten()));
    history.write (both, 2, 1000);
    ASSERT_TRUE (history.read (1, straddle, 1000, second.data(), history.getEpoch()));
    EXPECT_EQ (second, b);
    ASSERT_TRUE (history.read (0, straddle + 200, 600, back.data(), history.getEpoch()));
    EXPECT_TRUE (std::equal (back.begin(), back.end(), a.begin() + 200));
    ASSERT_TRUE (history.read (1, InputHistory::capacity + 100, 500, back.data(), history.getEpoch()));
    EXPECT_TRUE (std::equal (back.begin(), back.begin() + 500, b.begin() + 400)) << "read from past the end of the ring";
}
