#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ToneStage.h"
#include "tests/support/TestSignals.h"

namespace
{
using Selection = ToneStage::Selection;

constexpr int rate = 48000;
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
} // namespace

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

// What a selection alone makes of the whole signal.
std::vector<float> steadyOutput (const std::vector<float>& input, Selection selection)
{
    ToneStage tone;
    tone.prepare (rate, selection, lowPassHz, highPassHz);
    auto output = input;
    tone.process (output.data(), static_cast<int> (output.size()));
    return output;
}

// Switches between every pair of settings: the stream does not depend on how
// it is cut into calls; while the fade runs the output stays with the ideal
// cross-fade of the two settings' steady outputs (a filter coming into use
// joins the signal instead of starting from a stale or empty state); and once
// the fade is over and zeros arrive the stage is quiet (a filter left standing
// with sound in its state does not count).
TEST (ToneStage, SwitchesFollowTheCrossFadeAnyCallSizeAndSettleQuiet)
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

            EXPECT_TRUE (steady.isQuiet());
        }
    }
}
