// The tone control on its own: settled, it is the one-pole filter the maths
// gives; a new selection is a 20 ms cross-fade into a filter that ran all
// along, and a new cutoff glides there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "engine/ToneStage.h"
#include "testsupport/TestSignals.h"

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

TEST (ToneStage, ANewSelectionCrossFadesIntoTheFilterThatRanAllAlong)
{
    // Both filters run whichever is heard, so a switch lands exactly on the
    // output of a stage that had the new selection from the start.
    const auto x = testsignals::noise (3 * transitionSamples + 1000, 7, 0.5f);
    const int switchAt = 1024; // a block boundary of processed()

    for (auto [from, to] : { std::pair { Selection::none, Selection::lowPass }, std::pair { Selection::lowPass, Selection::highPass },
                             std::pair { Selection::highPass, Selection::none } })
    {
        ToneStage switching, before, after;
        switching.prepare (rate, from, 2000, 500);
        before.prepare (rate, from, 2000, 500);
        after.prepare (rate, to, 2000, 500);
        const auto old = processed (before, x);
        const auto target = processed (after, x);

        auto out = processed (switching, std::vector<float> (x.begin(), x.begin() + switchAt));
        switching.setTarget (to, 2000, 500);
        const auto rest = processed (switching, std::vector<float> (x.begin() + switchAt, x.end()));
        out.insert (out.end(), rest.begin(), rest.end());

        for (int i = 0; i < static_cast<int> (x.size()); ++i)
        {
            const auto n = static_cast<size_t> (i);
            const double share = std::clamp (static_cast<double> (i - switchAt + 1) / transitionSamples, 0.0, 1.0);
            ASSERT_NEAR (out[n], (1.0 - share) * old[n] + share * target[n], 2e-5)
                << "from " << static_cast<int> (from) << " to " << static_cast<int> (to) << ", sample " << i;
            if (i >= switchAt + transitionSamples)
            {
                ASSERT_EQ (out[n], target[n]) << "settled on the new selection exactly, sample " << i;
            }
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

TEST (ToneStage, QuietOnlyWhenTheFiltersHoldZerosAndNothingMoves)
{
    ToneStage stage;
    stage.prepare (rate, Selection::highPass, 2000, 20);
    EXPECT_TRUE (stage.isQuiet());

    processed (stage, testsignals::noise (512, 9));
    EXPECT_FALSE (stage.isQuiet());

    // The slowest filter (20 Hz) lands on zero well within two seconds of silence.
    processed (stage, std::vector<float> (static_cast<size_t> (2 * rate)));
    EXPECT_TRUE (stage.isQuiet());

    stage.setTarget (Selection::lowPass, 2000, 20);
    EXPECT_FALSE (stage.isQuiet()) << "a cross-fade is moving";
    processed (stage, std::vector<float> (static_cast<size_t> (transitionSamples)));
    EXPECT_TRUE (stage.isQuiet());
}
