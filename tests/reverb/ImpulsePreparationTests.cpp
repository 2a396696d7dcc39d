#include "ReverbRig.h"

#include "engine/ImpulseLibrary.h"

namespace
{
// Runs one silent block so that the first load happens.
ReverbRig& loaded (ReverbRig& rig)
{
    rig.render (Channels (static_cast<size_t> (rig.settings.ins), std::vector<float> (static_cast<size_t> (rig.settings.block))));
    return rig;
}

// Samples kept of a stored response: all of it when it fits length x 4 s,
// otherwise the cut rounded down to a multiple of 4. The length is the
// parameter's own value, which sits on its 0.01 grid in single precision.
int keptSamples (int setRate, int type, float length)
{
    const auto stored = findImpulse (setRate, type);
    const float keep = (length * 4.0f) * static_cast<float> (setRate);
    return static_cast<float> (stored.length) <= keep ? stored.length : 4 * (static_cast<int> (keep) / 4);
}

struct EngineCase
{
    const char* what;
    ReverbSettings settings;
    int setRate;
    int engineLength; // impulse length the engine gets, about
    int engineBlock;
    int blocksPerFrame;
};
} // namespace

TEST (ImpulsePreparation, EnginesGetTheReducedImpulseAndBlock)
{
    auto with = [] (double rate, int block, int quality, int type, float length, int ins = 1)
    {
        ReverbSettings s;
        s.rate = rate;
        s.block = block;
        s.quality = quality;
        s.type = type;
        s.length = length;
        s.ins = ins;
        return s;
    };

    const EngineCase cases[] = {
        { "default length cuts 70's Spring", with (44100, 512, 3, 1, 0.5f), 44100, 88200, 512, 2 },
        { "Mode 01 stays whole", with (44100, 512, 3, 17, 0.5f), 44100, 39272, 512, 2 },
        { "shortest length at 44.1 kHz", with (44100, 512, 3, 1, 0.01f), 44100, 1764, 512, 2 },
        { "shortest length at 48 kHz", with (48000, 512, 3, 1, 0.01f), 48000, 1920, 512, 2 },
        { "Mid at 44.1 kHz", with (44100, 512, 2, 1, 0.5f), 44100, 44100, 256, 2 },
        { "Low at 96 kHz", with (96000, 512, 1, 1, 0.5f), 48000, 96000 / 4, 64, 4 },
        { "long host blocks", with (44100, 2048, 3, 1, 0.5f), 44100, 88200, 2048, 1 },
        { "full length keeps number 38 whole", with (48000, 256, 3, 38, 1.0f), 48000, 151496, 256, 4 },
        { "Low at 192 kHz", with (192000, 1024, 1, 7, 1.0f), 48000, 186804 / 4, 64, 4 },
        { "Mid at 176.4 kHz", with (176400, 512, 2, 6, 1.0f), 44100, 172340 / 2, 64, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReverbRig rig (c.settings);
        auto& p = loaded (rig).processor();

        EXPECT_EQ (p.irSetRate, c.setRate);
        ASSERT_TRUE (p.convolverLeft.isReady());
        const int f = c.settings.quality == 3 ? 1 : c.settings.quality == 2 ? 2 : 4;
        const int kept = keptSamples (c.setRate, c.settings.type, p.lengthParameter->get());
        EXPECT_EQ (p.convolverLeft.getImpulseLength(), kept / f);
        EXPECT_NEAR (p.convolverLeft.getImpulseLength(), c.engineLength, 4);
        EXPECT_EQ (p.convolverLeft.getBlockSize(), c.engineBlock);
        EXPECT_EQ (p.convolverLeft.getBlocksPerFrame(), c.blocksPerFrame);
        EXPECT_FALSE (p.convolverRight.isReady()) << "mono input leaves the right engine reset";
    }
}

TEST (ImpulsePreparation, LengthLawCutsAndFadesLinearly)
{
    ReverbSettings s;
    s.type = 1;
    s.length = 0.5f;
    ReverbRig rig (s);
    auto& p = loaded (rig).processor();

    const auto stored = findImpulse (44100, 1);
    const float keep = (p.lengthParameter->get() * 4.0f) * 44100.0f;
    const float step = 1.0f / keep;
    ASSERT_NEAR (keep, 88200.0f, 0.01f);
    const int cut = static_cast<int> (keep);

    for (int i : { 0, 1, 1000, 44100, 88000, cut - 1 })
        EXPECT_EQ (p.rawImpulse[static_cast<size_t> (i)], stored.samples[i] * (1.0f - static_cast<float> (i) * step)) << i;

    EXPECT_NEAR (1.0f - 88199.0f * step, 1.14e-5f, 2e-7f);
    EXPECT_EQ (p.rawImpulse[static_cast<size_t> (cut)], 0.0f);

    // At full rate the prepared response is the cut one, unfiltered and undelayed.
    const int kept = p.convolverLeft.getImpulseLength();
    EXPECT_EQ (kept, 4 * (cut / 4));
    EXPECT_TRUE (std::equal (p.rawImpulse.begin(), p.rawImpulse.begin() + kept, p.preparedImpulse.begin()));
    EXPECT_EQ (p.preparedImpulse[static_cast<size_t> (kept)], 0.0f);
}

TEST (ImpulsePreparation, FullLengthKeepsEveryResponseWhole)
{
    for (int rate : { 44100, 48000 })
    {
        for (int type : { 7, 19, 38 })
        {
            ReverbSettings s;
            s.rate = rate;
            s.type = type;
            s.length = 1.0f;
            ReverbRig rig (s);
            auto& p = loaded (rig).processor();
            const auto stored = findImpulse (rate, type);

            EXPECT_EQ (p.convolverLeft.getImpulseLength(), stored.length);
            EXPECT_TRUE (std::equal (stored.samples, stored.samples + stored.length, p.rawImpulse.begin())) << rate << " " << type;
        }
    }
}

TEST (ImpulsePreparation, StereoInputPreparesBothEngines)
{
    ReverbSettings s;
    s.ins = 2;
    s.outs = 2;
    ReverbRig rig (s);
    auto& p = loaded (rig).processor();

    EXPECT_TRUE (p.stereoEngines);
    EXPECT_TRUE (p.convolverRight.isReady());
    EXPECT_EQ (p.convolverRight.getImpulseLength(), p.convolverLeft.getImpulseLength());
}

TEST (ImpulsePreparation, BlocksTooShortForTheReductionsLeaveTheEnginesOut)
{
    // One sample at 96 kHz is no sample at all at 48 kHz.
    ReverbSettings s;
    s.rate = 96000;
    s.block = 1;
    s.quality = 2;
    ReverbRig rig (s);
    auto& p = loaded (rig).processor();

    EXPECT_FALSE (p.convolverLeft.isReady());
    EXPECT_EQ (p.getReloadCount(), 1);
}

TEST (ImpulsePreparation, ShortResponsesWithSmallBlocksGatherFewerBlocks)
{
    // 64-sample blocks would gather 16 to a frame, but 0.04 s at Low quality
    // (441 samples at 11 kHz) cannot be split into 16 partitions: the engine
    // gathers fewer blocks instead of leaving the reverb out.
    ReverbSettings s;
    s.block = 64;
    s.quality = 1;
    s.length = 0.01f;
    s.ins = s.outs = 2;
    ReverbRig rig (s);
    auto& p = loaded (rig).processor();

    ASSERT_TRUE (p.convolverLeft.isReady());
    ASSERT_TRUE (p.convolverRight.isReady());
    EXPECT_LT (p.convolverLeft.getBlocksPerFrame(), 16);
    EXPECT_EQ (p.convolverRight.getBlocksPerFrame(), p.convolverLeft.getBlocksPerFrame());
    EXPECT_EQ (p.convolverLeft.getImpulseLength(), 441);
}
