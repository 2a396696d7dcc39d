#include "ReverbRig.h"
#include "analysis/SignalAnalysis.h"

#include "engine/ImpulsePreparation.h"
#include "engine/RateFactors.h"

using namespace emberhollow;

namespace
{
// The stored response cut to the length setting and faded, at its own rate:
// what the wet path should reproduce, band-limited and delayed. At High
// quality it is the response as prepared for the engine, whose cut and fade
// the impulse-preparation tests check against figures worked out by hand.
analysis::Signal expectedResponse (int setRate, int type, float length)
{
    const auto prepared = prepareImpulse (setRate, 3, type, length);
    return { prepared.samples.begin(), prepared.samples.end() };
}

struct ResponseCase
{
    double rate;
    int quality;
};
} // namespace

TEST (ChainResponse, ImpulseGivesTheResponseAtEveryRateAndQuality)
{
    const ResponseCase cases[] = {
        { 44100, 1 }, { 44100, 2 }, { 44100, 3 }, { 48000, 1 }, { 48000, 2 }, { 48000, 3 },
        { 88200, 1 }, { 88200, 2 }, { 88200, 3 }, { 96000, 1 }, { 96000, 2 }, { 96000, 3 },
        { 176400, 1 }, { 176400, 2 }, { 176400, 3 }, { 192000, 1 }, { 192000, 2 }, { 192000, 3 },
        // Rates whose responses are converted from a stored set, and 384 kHz (F = 8).
        // (At 32 kHz the converted response has an odd length: Mid decimates it by 2.)
        { 8000, 1 }, { 11025, 3 }, { 16000, 2 }, { 22050, 1 }, { 22050, 3 }, { 32000, 1 }, { 32000, 2 }, { 32000, 3 },
        { 384000, 1 }, { 384000, 2 }, { 384000, 3 },
    };

    const int type = 2;
    const float length = 0.2f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, quality " << c.quality);
        RigSetup s;
        s.rate = c.rate;
        s.quality = c.quality;
        s.type = type;
        s.length = length;
        ReverbRig rig (s);

        const int F = hostRateFactorFor (c.rate);
        const int f = qualityFactorFor (c.quality, impulseSetRateFor (c.rate));
        const int setRate = impulseSetRateFor (c.rate);
        const auto output = rig.render (impulseInput (1, static_cast<int> (c.rate * 1.0)))[0];

        // Back at the set rate: the host-rate stage leaves nothing above its Nyquist.
        analysis::Signal wet;
        // An impulse at F times the set rate carries 1/F of the energy density of
        // one at the set rate: scale it back so both describe the same response.
        for (size_t i = 0; i < output.size(); i += static_cast<size_t> (F))
            wet.push_back (output[i] * F);

        const auto expected = expectedResponse (setRate, type, length);
        ASSERT_EQ (expected.size(), static_cast<size_t> (setRate * 4 / 5)) << "0.8 s of number 2";

        // The band every configuration passes flat (the converters' pass band).
        const double passBand = (f == 1 ? 0.4 : 0.36 / f) * setRate;
        const auto wetLow = analysis::bandLimited (wet, setRate, 0.0, passBand);
        const auto expectedLow = analysis::bandLimited (expected, setRate, 0.0, passBand);

        const auto alignment = analysis::bestAlignment (expectedLow, wetLow, 4096);
        // The recursive converters' phase bends the band edge, most at Low; Mid
        // at 16 kHz has its edge at 2.9 kHz, among the tanks' strongest
        // arrivals, where the bend weighs more.
        const double correlationFloor = f == 4 ? 0.94 : (f == 2 && setRate < 32000 ? 0.98 : 0.99);
        EXPECT_GT (alignment.correlation, correlationFloor);

        // Delay: the decimating filter's N/2 (20 at the set rate for D = 2, 40
        // for D = 4) and the recursive converters' group delay, which is a few
        // samples for each stage that runs. The engine adds none.
        const int decimatorDelay = f == 1 ? 0 : 10 * f;
        const int converterAllowance = (F > 1 ? 8 : 0) + (f == 2 ? 10 : f == 4 ? 24 : 0);
        EXPECT_GE (alignment.lag, decimatorDelay);
        EXPECT_LE (alignment.lag, decimatorDelay + converterAllowance);
        if (F == 1 && f == 1)
        {
            EXPECT_EQ (alignment.lag, 0) << "nothing delays the full-rate path";
        }

        // Level in the pass band: the same as the stored response.
        analysis::Signal aligned (wetLow.begin() + alignment.lag, wetLow.end());
        const double levelDb = 10.0 * std::log10 (analysis::energyOf (aligned) / analysis::energyOf (expectedLow));
        EXPECT_NEAR (levelDb, 0.0, 1.0);

        // Bandwidth: High keeps the whole response, so the full-band signals match;
        // Mid and Low leave nothing above their processing rate's Nyquist (a
        // missing anti-image filter would put the images of the response there).
        const double stopLow = (f == 4 ? 0.15 : 0.3) * setRate;
        const analysis::Signal wetAligned (wet.begin() + alignment.lag, wet.end());
        const double highDb = 10.0 * std::log10 (analysis::bandEnergy (wetAligned, setRate, stopLow, 0.5 * setRate) / analysis::energyOf (wetAligned));
        const double expectedHighDb = 10.0 * std::log10 (analysis::bandEnergy (expected, setRate, stopLow, 0.5 * setRate) / analysis::energyOf (expected));

        if (f == 1)
        {
            const auto fullBand = analysis::bestAlignment (expected, wet, 4096);
            EXPECT_GT (fullBand.correlation, 0.99) << "High keeps the full bandwidth";
        }
        else
        {
            EXPECT_LT (highDb, -70.0) << "reduced quality is band-limited";
        }

        std::printf ("  %6.0f Hz quality %d: delay %d (decimator %d + converters %d), correlation %.4f, level %+.2f dB, "
                     "above %.0f Hz %+.1f dB of the total (stored response %+.1f dB)\n",
                     c.rate, c.quality, alignment.lag, decimatorDelay, alignment.lag - decimatorDelay,
                     alignment.correlation, levelDb, stopLow, highDb, expectedHighDb);
    }
}
