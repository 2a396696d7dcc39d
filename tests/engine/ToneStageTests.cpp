// The tone control on its own: settled, it is the one-pole filter the maths
// gives; a new selection is a 20 ms cross-fade into a filter that joins the
// signal where it is, and a new cutoff glides there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "engine/OnePoleFilter.h"
#include "engine/ToneStage.h"
#include "analysis/TestSignals.h"

using namespace emberhollow;

namespace
{
constexpr int rate = 48000;
using Selection = ToneStage::Selection;

// |H| of the filters at `frequency`, from their difference equations with
// w = 2 pi fc / rate:
//   low-pass  y[n] = a x[n] + (1 - a) y[n-1],          a = w / (w + 1)
//   high-pass y[n] = a (x[n] - x[n-1] + y[n-1]),       a = 1 / (w + 1)
double gainOf (Selection selection, int cutoffHz, double frequency)
{
    const double w = 2.0 * testsignals::pi * cutoffHz / rate;
    const auto z1 = std::polar (1.0, -2.0 * testsignals::pi * frequency / rate); // z^-1 on the unit circle
    switch (selection)
    {
        case Selection::lowPass: return std::abs ((w / (w + 1.0)) / (1.0 - (1.0 / (w + 1.0)) * z1));
        case Selection::highPass: return std::abs ((1.0 / (w + 1.0)) * (1.0 - z1) / (1.0 - (1.0 / (w + 1.0)) * z1));
        case Selection::none: break;
    }
    return 1.0;
}

std::vector<float> processed (ToneStage& stage, std::vector<float> x, int block = 256)
{
    for (size_t start = 0; start < x.size(); start += static_cast<size_t> (block))
        stage.process (x.data() + start, static_cast<int> (std::min (static_cast<size_t> (block), x.size() - start)));
    return x;
}

// Gain of a sine over the second half of one second, a whole number of its cycles.
double measuredGain (const std::vector<float>& in, const std::vector<float>& out)
{
    return testsignals::rms (out, rate / 2) / testsignals::rms (in, rate / 2);
}

const int transitionSamples = static_cast<int> (std::lround (ToneStage::transitionSeconds * rate));

constexpr int lowPassHz = 2000;
constexpr int highPassHz = 20;

// Runs `input` through `tone` in calls whose sizes cycle through `callSizes`;
// at sample `switchAt` (a call boundary in every pattern used) the selection
// becomes `to`.
std::vector<float> run (ToneStage& tone, std::vector<float> samples, const std::vector<int>& callSizes, int switchAt, Selection to)
{
    const int total = static_cast<int> (samples.size());

    for (int start = 0, call = 0; start < total;)
    {
        if (start == switchAt)
            tone.setTarget (to, lowPassHz, highPassHz);

        const int end = std::min ({ start + callSizes[static_cast<size_t> (call++) % callSizes.size()], total, start < switchAt ? switchAt : total });
        tone.process (samples.data() + start, end - start);
        start = end;
    }

    return samples;
}

// What a selection alone makes of the whole signal.
std::vector<float> steadyOutput (const std::vector<float>& input, Selection selection)
{
    ToneStage tone;
    tone.prepare (rate, selection, lowPassHz, highPassHz);
    auto output = input;
    tone.process (output.data(), static_cast<int> (output.size()));
    return output;
}
} // namespace

TEST (ToneStage, SettledOutputIsTheOnePoleFilterOfTheSelection)
{
    struct Case
    {
        Selection selection;
        int lowPassHz, highPassHz;
        double frequency; // whole cycles in half a second
    };
    const Case cases[] = {
        { Selection::lowPass, 1000, 200, 200 },   { Selection::lowPass, 1000, 200, 1000 }, { Selection::lowPass, 3000, 200, 9000 },
        { Selection::highPass, 8000, 300, 100 },  { Selection::highPass, 8000, 300, 300 }, { Selection::highPass, 8000, 1500, 6000 },
        { Selection::none, 1000, 5000, 2000 },
    };

    for (const auto& c : cases)
    {
        ToneStage stage;
        stage.prepare (rate, c.selection, c.lowPassHz, c.highPassHz);
        const auto in = testsignals::sine (rate, c.frequency / rate, 0.5);
        const auto out = processed (stage, in);
        const int cutoff = c.selection == Selection::lowPass ? c.lowPassHz : c.highPassHz;
        EXPECT_NEAR (measuredGain (in, out), gainOf (c.selection, cutoff, c.frequency), 1e-3)
            << "selection " << static_cast<int> (c.selection) << ", cutoff " << cutoff << ", " << c.frequency << " Hz";
        if (c.selection == Selection::none)
        {
            EXPECT_EQ (out, in) << "no tone is the input itself";
        }
    }
}

TEST (ToneStage, ANewCutoffGlidesToTheNewFilter)
{
    const auto in = testsignals::sine (2 * rate, 1000.0 / rate, 0.5);
    ToneStage gliding, steady;
    gliding.prepare (rate, Selection::lowPass, 500, 100);
    steady.prepare (rate, Selection::lowPass, 500, 100);

    const int changeAt = rate; // after one second
    auto out = processed (gliding, std::vector<float> (in.begin(), in.begin() + changeAt));
    gliding.setTarget (Selection::lowPass, 4000, 100);
    const auto rest = processed (gliding, std::vector<float> (in.begin() + changeAt, in.end()));
    out.insert (out.end(), rest.begin(), rest.end());
    const auto unchanged = processed (steady, in);

    // The first samples after the change are still close to the old filter's
    // (a glide, not a jump) ...
    for (int i = changeAt; i < changeAt + 8; ++i)
        EXPECT_NEAR (out[static_cast<size_t> (i)], unchanged[static_cast<size_t> (i)], 0.01) << i;
    // ... and half a second later the output is the new filter's.
    const std::vector<float> lastIn (in.begin() + changeAt, in.end()), lastOut (out.begin() + changeAt, out.end());
    EXPECT_NEAR (measuredGain (lastIn, lastOut), gainOf (Selection::lowPass, 4000, 1000.0), 1e-3);
    EXPECT_GT (measuredGain (lastIn, lastOut), measuredGain (in, unchanged) + 0.2) << "and audibly not the old one";
}

TEST (ToneStage, SilentOnlyWhenTheFiltersHoldZerosAndNothingMoves)
{
    ToneStage stage;
    stage.prepare (rate, Selection::highPass, 2000, 20);
    EXPECT_TRUE (stage.isSilent());

    processed (stage, testsignals::noise (512, 9));
    EXPECT_FALSE (stage.isSilent());

    // The slowest filter (20 Hz) lands on zero well within two seconds of silence.
    processed (stage, std::vector<float> (static_cast<size_t> (2 * rate)));
    EXPECT_TRUE (stage.isSilent());

    stage.setTarget (Selection::lowPass, 2000, 20);
    EXPECT_FALSE (stage.isSilent()) << "a cross-fade is moving";
    processed (stage, std::vector<float> (static_cast<size_t> (transitionSamples)));
    EXPECT_TRUE (stage.isSilent());
}

// A steady setting gives exactly the selected filter's output, or the input
// itself when flat.
TEST (ToneStage, SteadySettingIsTheSelectedFilter)
{
    const auto input = testsignals::noise (2000, 5u);

    for (auto selection : { Selection::none, Selection::lowPass, Selection::highPass })
    {
        ToneStage tone;
        tone.prepare (rate, selection, lowPassHz, highPassHz);
        auto output = input;
        tone.process (output.data(), static_cast<int> (output.size()));

        auto expected = input;
        if (selection != Selection::none)
        {
            OnePoleFilter filter;
            filter.init (selection == Selection::lowPass ? OnePoleFilter::Kind::lowPass : OnePoleFilter::Kind::highPass, rate,
                         selection == Selection::lowPass ? lowPassHz : highPassHz);
            for (auto& v : expected)
                v = filter.process (v);
        }

        EXPECT_EQ (output, expected) << static_cast<int> (selection);
    }
}

// Switches between every pair of settings: the stream does not depend on how
// it is cut into calls; while the fade runs the output stays with the ideal
// cross-fade of the two settings' steady outputs (a filter coming into use
// joins the signal instead of starting from a stale or empty state); and once
// the fade is over and zeros arrive the stage is silent (a filter left standing
// with sound in its state does not count).
TEST (ToneStage, SwitchesFollowTheCrossFadeAnyCallSizeAndSettleSilent)
{
    // 100 Hz at 48 kHz, then silence long enough for the 20 Hz high-pass to ring out.
    auto input = testsignals::sine (8000, 100.0 / rate, 0.5);
    input.resize (28000, 0.0f);
    constexpr int switchAt = 3000;
    const int fadeSamples = static_cast<int> (std::lround (ToneStage::transitionSeconds * rate));

    for (auto from : { Selection::none, Selection::lowPass, Selection::highPass })
    {
        for (auto to : { Selection::none, Selection::lowPass, Selection::highPass })
        {
            if (from == to)
                continue;

            SCOPED_TRACE (std::to_string (static_cast<int> (from)) + " -> " + std::to_string (static_cast<int> (to)));
            ToneStage steady, cut;
            steady.prepare (rate, from, lowPassHz, highPassHz);
            cut.prepare (rate, from, lowPassHz, highPassHz);
            const auto output = run (steady, input, { 28000 }, switchAt, to);
            EXPECT_EQ (run (cut, input, { 1, 64, 17, 500, 3 }, switchAt, to), output);

            const auto before = steadyOutput (input, from);
            const auto after = steadyOutput (input, to);
            double worst = 0.0;
            for (int i = switchAt; i < switchAt + 2 * fadeSamples; ++i)
            {
                const double w = std::min (1.0, (i - switchAt + 1) / static_cast<double> (fadeSamples));
                const double ideal = (1.0 - w) * before[static_cast<size_t> (i)] + w * after[static_cast<size_t> (i)];
                worst = std::max (worst, std::abs (output[static_cast<size_t> (i)] - ideal));
            }
            EXPECT_LT (worst, 0.005);

            EXPECT_TRUE (steady.isSilent());
        }
    }
}
