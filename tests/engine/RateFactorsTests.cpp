/*
 * Checks which impulse set rate, 44100 or 48000, is chosen for a host rate.
 */
#include <gtest/gtest.h>

#include <utility>

#include "engine/RateFactors.h"

TEST (RateFactors, SetRateFollowsTheHostRate)
{
    // Doubled and quadrupled rates keep their base (176400 / 4 = 44100); 32000 and 0 fall back to
    // 44100.
    const std::pair<double, int> cases[] = { { 44100.0, 44100 }, { 48000.0, 48000 }, { 88200.0, 44100 }, { 96000.0, 48000 },
                                             { 176400.0, 44100 }, { 192000.0, 48000 }, { 32000.0, 44100 }, { 0.0, 44100 } };

    for (auto& [host, set] : cases)
        EXPECT_EQ (impulseSetRateFor (host), set) << host;
}
