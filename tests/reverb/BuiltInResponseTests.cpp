#include <gtest/gtest.h>

#include <cmath>

#include "analysis/SignalAnalysis.h"

#include "engine/BuiltInResponse.h"
#include "engine/RateFactors.h"

using namespace emberhollow;

namespace
{
analysis::Signal samplesOf (const StoredResponse& response)
{
    return { response.channels[0], response.channels[0] + response.length };
}

// Energy per second of the part of `signal` in [low, high) Hz, in dB: the same
// sound sampled at two rates has the same energy per second.
double bandLevelDb (const analysis::Signal& signal, double rate, double low, double high)
{
    return 10.0 * std::log10 (analysis::bandEnergy (signal, rate, low, high) / rate);
}

// Share of the in-band energy before `seconds`.
double energyBefore (const analysis::Signal& bandLimited, double rate, double seconds)
{
    const auto end = std::min (bandLimited.size(), static_cast<size_t> (seconds * rate));
    return analysis::energyOf ({ bandLimited.begin(), bandLimited.begin() + static_cast<long> (end) }) / analysis::energyOf (bandLimited);
}
} // namespace

// At a set rate no stored set has, a built-in response is the stored one
// converted: the lengths announced without converting, the level of every
// octave up to where the lower rate stops, and when its energy arrives.
TEST (BuiltInResponse, ConvertedResponseSoundsLikeTheStoredOne)
{
    for (int setRate : { 8000, 22050, 32000 })
    {
        for (int number : { 3, 7, 30 })
        {
            SCOPED_TRACE (testing::Message() << setRate << " Hz, number " << number);
            const int storedRate = storedSetRateFor (setRate);
            const auto stored = BuiltInResponse::at (storedRate, number);
            const auto converted = BuiltInResponse::at (setRate, number);
            const auto lengths = BuiltInResponse::lengthsAt (setRate, number);

            ASSERT_EQ (converted.get().channelCount, 1);
            EXPECT_EQ (converted.get().length, lengths.length);
            EXPECT_EQ (converted.get().fullLength, lengths.fullLength);
            EXPECT_EQ (lengths.fullLength, std::lround (stored.get().fullLength * static_cast<double> (setRate) / storedRate));

            const auto from = samplesOf (stored.get()), to = samplesOf (converted.get());
            const double top = 0.4 * setRate;

            for (double low = 125.0; low * 2.0 <= top; low *= 2.0)
                EXPECT_NEAR (bandLevelDb (to, setRate, low, 2.0 * low), bandLevelDb (from, storedRate, low, 2.0 * low), 0.2) << low << " Hz";

            const auto fromBand = analysis::bandLimited (from, storedRate, 0.0, top);
            const auto toBand = analysis::bandLimited (to, setRate, 0.0, top);
            for (double seconds : { 0.02, 0.1, 0.5 })
                EXPECT_NEAR (energyBefore (toBand, setRate, seconds), energyBefore (fromBand, storedRate, seconds), 0.01) << seconds << " s";
        }
    }

    // The stored rates are the stored responses themselves.
    EXPECT_EQ (BuiltInResponse::at (48000, 5).get().channels[0], builtInResponse (48000, 5).channels[0]);
    EXPECT_EQ (BuiltInResponse::at (32000, 39).get().channelCount, 0) << "no response 39";
}
