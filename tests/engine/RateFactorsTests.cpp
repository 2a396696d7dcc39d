#include <gtest/gtest.h>

#include "engine/RateFactors.h"

using namespace emberhollow;

// Every supported host rate is brought to a set rate of at most 48 kHz by the
// smallest factor that does it, the common families landing on the stored
// sets; quality lowers the convolution rate only as far as 8 kHz.
TEST (RateFactors, HostRatesMapOntoSetAndConvolutionRates)
{
    struct Case
    {
        double host;
        int factor, setRate, stored;
        int low, mid; // quality factors of Low and Mid (High is 1)
    };
    const Case cases[] = {
        { 8000.0, 1, 8000, 48000, 1, 1 },       { 11025.0, 1, 11025, 44100, 1, 1 }, { 16000.0, 1, 16000, 48000, 2, 2 },
        { 22050.0, 1, 22050, 44100, 2, 2 },     { 32000.0, 1, 32000, 48000, 4, 2 }, { 44100.0, 1, 44100, 44100, 4, 2 },
        { 48000.0, 1, 48000, 48000, 4, 2 },     { 64000.0, 2, 32000, 48000, 4, 2 }, { 88200.0, 2, 44100, 44100, 4, 2 },
        { 96000.0, 2, 48000, 48000, 4, 2 },     { 176400.0, 4, 44100, 44100, 4, 2 }, { 192000.0, 4, 48000, 48000, 4, 2 },
        { 352800.0, 8, 44100, 44100, 4, 2 },    { 384000.0, 8, 48000, 48000, 4, 2 },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (isSupportedHostRate (c.host)) << c.host;
        EXPECT_EQ (hostRateFactorFor (c.host), c.factor) << c.host;
        EXPECT_EQ (impulseSetRateFor (c.host), c.setRate) << c.host;
        EXPECT_EQ (storedSetRateFor (c.setRate), c.stored) << c.host;
        EXPECT_EQ (qualityFactorFor (1, c.setRate), c.low) << c.host;
        EXPECT_EQ (qualityFactorFor (2, c.setRate), c.mid) << c.host;
        EXPECT_EQ (qualityFactorFor (3, c.setRate), 1) << c.host;
    }

    for (double outside : { 0.0, 7999.0, 384001.0, 768000.0 })
    {
        EXPECT_FALSE (isSupportedHostRate (outside)) << outside;
        EXPECT_EQ (hostRateFactorFor (outside), 1) << outside;
    }
}
