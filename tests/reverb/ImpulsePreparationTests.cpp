#include "ReverbRig.h"

#include "engine/ImpulseLibrary.h"
#include "engine/ImpulsePreparation.h"

namespace
{
// Samples kept of a stored response, derived independently of the engine:
// all of it when it fits length x 4 s, otherwise the cut rounded down to a
// multiple of 4. The length is the parameter's own value, which sits on its
// 0.01 grid in single precision.
int keptSamples (int setRate, int type, float length)
{
    const auto stored = findImpulse (setRate, type);
    const float keep = (length * 4.0f) * static_cast<float> (setRate);
    return static_cast<float> (stored.length) <= keep ? stored.length : 4 * (static_cast<int> (keep) / 4);
}
} // namespace

TEST (ImpulsePreparation, TheProcessorBuildsForItsRateQualityAndChannels)
{
    struct Case
    {
        const char* what;
        double rate;
        int quality, type;
        float length;
        int ins;
        int setRate, engineLength; // about
    };

    const Case cases[] = {
        { "default length cuts 70's Spring", 44100, 3, 1, 0.5f, 1, 44100, 88200 },
        { "Mode 01 stays whole", 44100, 3, 17, 0.5f, 1, 44100, 39272 },
        { "shortest length at 48 kHz", 48000, 3, 1, 0.01f, 1, 48000, 1920 },
        { "Mid at 44.1 kHz, stereo", 44100, 2, 1, 0.5f, 2, 44100, 44100 },
        { "Low at 96 kHz", 96000, 1, 1, 0.5f, 1, 48000, 96000 / 4 },
        { "full length keeps number 38 whole", 48000, 3, 38, 1.0f, 2, 48000, 151496 },
        { "Mid at 176.4 kHz", 176400, 2, 6, 1.0f, 1, 44100, 172340 / 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReverbSettings s;
        s.rate = c.rate;
        s.quality = c.quality;
        s.type = c.type;
        s.length = c.length;
        s.ins = s.outs = c.ins;
        ReverbRig rig (s);
        auto& p = rig.processor();
        const auto status = p.getEngineStatus();

        ASSERT_TRUE (status.installed) << "prepareToPlay installs the first stage";
        EXPECT_EQ (status.settings.setRate, c.setRate);
        EXPECT_EQ (status.settings.channels, c.ins);
        const int f = c.quality == 3 ? 1 : c.quality == 2 ? 2 : 4;
        EXPECT_EQ (status.impulseLength, keptSamples (c.setRate, c.type, p.lengthParameter->get()) / f);
        EXPECT_NEAR (status.impulseLength, c.engineLength, 4);
    }
}

TEST (ImpulsePreparation, LengthLawCutsAndFadesLinearly)
{
    const float length = 0.5f;
    const auto prepared = prepareImpulse (44100, 3, 1, length);
    const auto stored = findImpulse (44100, 1);
    const float keep = (length * 4.0f) * 44100.0f;
    const float step = 1.0f / keep;
    const int cut = static_cast<int> (keep);

    // At full rate the prepared response is the cut one, unfiltered and undelayed.
    ASSERT_EQ (static_cast<int> (prepared.samples.size()), 4 * (cut / 4));
    EXPECT_EQ (prepared.factor, 1);
    EXPECT_EQ (prepared.delaySamples, 0);

    for (int i : { 0, 1, 1000, 44100, 88000, 88199 })
        EXPECT_EQ (prepared.samples[static_cast<size_t> (i)], stored.samples[i] * (1.0f - static_cast<float> (i) * step)) << i;

    EXPECT_NEAR (1.0f - 88199.0f * step, 1.14e-5f, 2e-7f);
    EXPECT_EQ (keptImpulseLength (44100, 1, length), 88200);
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
        EXPECT_EQ (static_cast<int> (prepared.samples.size()), keptSamples (48000, 7, 0.25f) / f);
        EXPECT_EQ (prepared.delaySamples, 10) << "N / 2 = 10 D input samples";
    }
}

TEST (ImpulsePreparation, ShortResponsesWithSmallBlocksStillSound)
{
    // 0.01 at Low quality is 441 samples at 11 kHz; small host blocks must not
    // keep the engine from being planned.
    ReverbSettings s;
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
