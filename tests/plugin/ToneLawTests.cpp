/*
 * Checks the mapping from tone to filter kind and cutoff against a fixed table, then runs each
 * computed cutoff through a OnePoleFilter to compare its coefficient. A second test pins the edges
 * of the range that uses no filter.
 */
#include <gtest/gtest.h>

#include "engine/OnePoleFilter.h"
#include "plugin/ToneLaw.h"

using namespace emberhollow;

namespace
{
struct ToneCase
{
    float tone;
    ToneSetting::Filter filter;
    int cutoff;
    double coefficient; // at 44100 Hz
    double lastDigit;   // place of the last printed digit
};

using F = ToneSetting::Filter;

const ToneCase toneCases[] = {
    { 0.0f, F::lowPass, 100, 0.0140474, 1e-7 },
    { 0.2f, F::lowPass, 919, 0.115776, 1e-6 },
    { 0.3f, F::lowPass, 4248, 0.377039, 1e-6 },
    { 0.4f, F::lowPass, 13210, 0.653031, 1e-6 },
    { 0.45f, F::lowPass, 21100, 0.750389, 1e-6 },
    { 0.5f, F::none, 0, 0.0, 0.0 },
    { 0.6f, F::highPass, 10, 0.998577, 1e-6 },
    { 0.7f, F::highPass, 71, 0.989986, 1e-6 },
    { 0.8f, F::highPass, 486, 0.935241, 1e-6 },
    { 0.9f, F::highPass, 1839, 0.792385, 1e-6 },
    { 1.0f, F::highPass, 5009, 0.583546, 1e-6 },
};
} // namespace

TEST (ToneLaw, CutoffsAndCoefficientsMatchTheTable)
{
    for (const auto& c : toneCases)
    {
        SCOPED_TRACE (c.tone);
        const auto setting = toneSettingFor (c.tone);
        EXPECT_EQ (setting.filter, c.filter);

        // The row without a filter ends here, so its zero cutoff and coefficient are not compared.
        if (c.filter == F::none)
            continue;

        EXPECT_EQ (setting.cutoffHz, c.cutoff);

        OnePoleFilter filter;
        filter.init (c.filter == F::lowPass ? OnePoleFilter::Kind::lowPass : OnePoleFilter::Kind::highPass, 44100, setting.cutoffHz);
        // Allows only the table's rounding: 0.115776 with a last digit of 1e-6 accepts about
        // 0.1157755 to 0.1157765.
        EXPECT_NEAR (filter.getCoefficient(), c.coefficient, c.lastDigit * 0.5);
    }
}

TEST (ToneLaw, DeadZoneAndItsEdges)
{
    // Both edges still filter; a tone just 1e-7 inside either one already gives none.
    EXPECT_EQ (toneSettingFor (0.4500001f).filter, F::none);
    EXPECT_EQ (toneSettingFor (0.5499999f).filter, F::none);
    EXPECT_EQ (toneSettingFor (0.45f).filter, F::lowPass);
    EXPECT_EQ (toneSettingFor (0.55f).filter, F::highPass);
    EXPECT_EQ (toneSettingFor (0.55f).cutoffHz, 10);
}
