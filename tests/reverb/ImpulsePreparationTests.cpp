#include "ReverbRig.h"

#include "engine/ImpulseLibrary.h"
#include "engine/ImpulsePreparation.h"

#include <cmath>

TEST (ImpulsePreparation, TheProcessorBuildsForItsRateQualityAndChannels)
{
    struct Case
    {
        const char* what;
        double rate;
        int quality, type;
        float length;
        int ins;
        int setRate, engineLength;
    };

    // Engine lengths worked out by hand: length x 4 s of the set's samples cut
    // down to a multiple of 4, or the whole stored response where it is
    // shorter, over the quality's factor. The parameter holds 0.5 on its 0.01
    // grid as 0.49999997f: 2 s less a fraction of a sample, so 88,199 samples
    // at 44.1 kHz, cut to 88,196 (95,996 at 48 kHz).
    const Case cases[] = {
        { "default length cuts 70's Spring to 2 s", 44100, 3, 1, 0.5f, 1, 44100, 88196 },
        { "Mode 01 stays whole", 44100, 3, 17, 0.5f, 1, 44100, 39272 },
        { "shortest length at 48 kHz is 0.04 s", 48000, 3, 1, 0.01f, 1, 48000, 1920 },
        { "Mid at 44.1 kHz, stereo", 44100, 2, 1, 0.5f, 2, 44100, 88196 / 2 },
        { "Low at 96 kHz", 96000, 1, 1, 0.5f, 1, 48000, 95996 / 4 },
        { "full length keeps number 38 whole", 48000, 3, 38, 1.0f, 2, 48000, 151496 },
        { "Mid at 176.4 kHz keeps number 6 whole", 176400, 2, 6, 1.0f, 1, 44100, 172340 / 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RigSetup s;
        s.rate = c.rate;
        s.quality = c.quality;
        s.type = c.type;
        s.length = c.length;
        s.ins = s.outs = c.ins;
        ReverbRig rig (s);
        const auto status = rig.processor().getEngineStatus();

        ASSERT_TRUE (status.installed) << "prepareToPlay installs the first stage";
        EXPECT_EQ (status.settings.setRate, c.setRate);
        EXPECT_EQ (status.settings.channels, c.ins);
        EXPECT_EQ (status.impulseLength, c.engineLength);
    }
}

TEST (ImpulsePreparation, LengthLawCutsAndFadesLinearly)
{
    // Length 0.5 keeps 2 s of 70's Spring, 88,200 samples, fading from full
    // level at the start through half at 1 s to 1/88,200 on the last sample.
    const auto prepared = prepareImpulse (44100, 3, 1, 0.5f);
    const auto stored = findImpulse (44100, 1);

    // At full rate the prepared response is the cut one, unfiltered and undelayed.
    ASSERT_EQ (prepared.samples.size(), 88200u);
    EXPECT_EQ (prepared.factor, 1);
    EXPECT_EQ (prepared.delaySamples, 0);

    const std::pair<int, double> gains[] = { { 0, 1.0 }, { 1, 1.0 - 1.0 / 88200 }, { 44100, 0.5 }, { 88000, 200.0 / 88200 }, { 88199, 1.0 / 88200 } };
    for (const auto& [i, gain] : gains)
        EXPECT_NEAR (prepared.samples[static_cast<size_t> (i)], stored.samples[i] * gain, 2e-7 * std::abs (stored.samples[i])) << i;

    EXPECT_EQ (keptImpulseLength (44100, 1, 0.5f), 88200);
    EXPECT_EQ (keptImpulseLength (48000, 1, 0.01f), 1920);
    EXPECT_EQ (keptImpulseLength (44100, 0, 0.5f), 0) << "unknown number";
    EXPECT_TRUE (prepareImpulse (44100, 3, 39, 0.5f).samples.empty());
}

TEST (ImpulsePreparation, FullLengthKeepsEveryResponseWhole)
{
    for (int rate : { 44100, 48000 })
    {
        for (int type : { 7, 19, 38 })
        {
            const auto prepared = prepareImpulse (rate, 3, type, 1.0f);
            const auto stored = findImpulse (rate, type);

            ASSERT_EQ (static_cast<int> (prepared.samples.size()), stored.length);
            EXPECT_TRUE (std::equal (stored.samples, stored.samples + stored.length, prepared.samples.begin())) << rate << " " << type;
        }
    }
}

TEST (ImpulsePreparation, LowerQualitiesDecimateWithTheirFilterDelay)
{
    for (int quality : { 1, 2 })
    {
        const int f = quality == 2 ? 2 : 4;
        const auto prepared = prepareImpulse (48000, quality, 7, 0.25f);

        EXPECT_EQ (prepared.factor, f);
        EXPECT_EQ (static_cast<int> (prepared.samples.size()), 48000 / f) << "1 s of number 7";
        EXPECT_EQ (prepared.delaySamples, 10) << "N / 2 = 10 D input samples";
    }
}

TEST (ImpulsePreparation, ShortResponsesWithSmallBlocksStillSound)
{
    // 0.01 at Low quality is 441 samples at 11 kHz; small host blocks must not
    // keep the engine from being planned.
    RigSetup s;
    s.block = 64;
    s.quality = 1;
    s.length = 0.01f;
    s.ins = s.outs = 2;
    ReverbRig rig (s);

    EXPECT_EQ (rig.processor().getEngineStatus().impulseLength, 441);
    const auto out = rig.render (impulseInput (2, 8192), { 64, 1, 17 });
    for (const auto& channel : out)
        EXPECT_GT (*std::max_element (channel.begin(), channel.end()), 1e-3f);
}
