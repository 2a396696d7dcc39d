#include "ReverbRig.h"

#include "engine/ImpulseDecimator.h"
#include "engine/ImpulseLibrary.h"
#include "engine/ImpulsePreparation.h"
#include "analysis/CharacterFigures.h"
#include "analysis/TestSignals.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>

using namespace emberhollow;

namespace
{
// The level gain of stored response `number` kept to `kept` samples, faded by `fade` per sample.
float levelOf (int rate, int number, int kept, float fade)
{
    const auto stored = findImpulse (rate, number);
    std::vector<float> raw (stored.samples, stored.samples + kept);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] *= 1.0f - static_cast<float> (i) * fade;
    return pinkNoiseLevelGain (raw.data(), kept, rate);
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
    // level at the start through half at 1 s to 1/88,200 on the last sample,
    // all at the level gain of what is kept.
    const auto prepared = prepareImpulse (44100, 3, 1, 0.5f);
    const auto stored = findImpulse (44100, 1);
    const double level = levelOf (44100, 1, 88200, 1.0f / 88200.0f);

    // At full rate the prepared response is the cut one, unfiltered and undelayed.
    ASSERT_EQ (prepared.samples.size(), 88200u);
    EXPECT_EQ (prepared.factor, 1);
    EXPECT_EQ (prepared.delaySamples, 0);

    const std::pair<int, double> gains[] = { { 0, 1.0 }, { 1, 1.0 - 1.0 / 88200 }, { 44100, 0.5 }, { 88000, 200.0 / 88200 }, { 88199, 1.0 / 88200 } };
    for (const auto& [i, gain] : gains)
        EXPECT_NEAR (prepared.samples[static_cast<size_t> (i)], stored.samples[i] * gain * level, 1e-6 * std::abs (stored.samples[i] * level)) << i;

    EXPECT_EQ (keptImpulseLength (44100, 1, 0.5f), 88200);
    EXPECT_EQ (keptImpulseLength (48000, 1, 0.01f), 1920);
    EXPECT_EQ (keptImpulseLength (44100, 0, 0.5f), 0) << "unknown number";
    EXPECT_TRUE (prepareImpulse (44100, 3, 39, 0.5f).samples.empty());
}

TEST (ImpulsePreparation, FullLengthKeepsEveryResponseWholeAtItsLevel)
{
    for (int rate : { 44100, 48000 })
    {
        for (int type : { 7, 19, 38 })
        {
            const auto prepared = prepareImpulse (rate, 3, type, 1.0f);
            const auto stored = findImpulse (rate, type);
            const float level = levelOf (rate, type, stored.length, 0.0f);

            ASSERT_EQ (static_cast<int> (prepared.samples.size()), stored.length);
            for (int i = 0; i < stored.length; ++i)
                ASSERT_EQ (prepared.samples[static_cast<size_t> (i)], stored.samples[i] * level) << rate << " " << type << " at " << i;
        }
    }
}

TEST (ImpulsePreparation, WetMatchesDryForPinkNoiseAtEveryTypeLengthAndQuality)
{
    // Pink noise through the prepared response at the rate the convolution
    // runs at: within 1.5 dB of the noise's own level, and no step between
    // neighbouring lengths. The stored responses, at unit energy, were 5 dB
    // louder on average.
    for (int type = 1; type <= impulseResponseCount; ++type)
        for (int quality : { 1, 2, 3 })
        {
            double previous = -1000.0;
            for (float length : { 0.03f, 0.1f, 0.25f, 0.5f, 1.0f })
            {
                const auto prepared = prepareImpulse (48000, quality, type, length);
                if (std::all_of (prepared.samples.begin(), prepared.samples.end(), [] (float v) { return v == 0.0f; }))
                {
                    // An echo alone, cut before its first repeat: silence, at no gain.
                    EXPECT_LT (length, 0.1f);
                    previous = -1000.0;
                    continue;
                }
                const double rate = 48000.0 / prepared.factor;
                const double level = analysis::pinkNoiseGain ({ prepared.samples.begin(), prepared.samples.end() }, rate);
                SCOPED_TRACE (testing::Message() << impulseResponseNames[type - 1] << ", quality " << quality << ", length " << length);
                EXPECT_LE (std::abs (level), 1.5);
                if (previous > -1000.0)
                {
                    EXPECT_LE (std::abs (level - previous), 1.0) << "a step in level from the shorter length";
                }
                previous = level;
            }
        }
}

TEST (ImpulsePreparation, TheLevelGainIsUnityForAFlatResponseAndCappedForResidue)
{
    // A unit impulse passes pink noise as it is; a cut holding only a trace of
    // sound is raised no further than the cap.
    std::vector<float> response (4096, 0.0f);
    response[100] = 1.0f;
    EXPECT_NEAR (pinkNoiseLevelGain (response.data(), 4096, 48000), 1.0f, 1e-3f);
    response[100] = 1.0e-6f;
    EXPECT_EQ (pinkNoiseLevelGain (response.data(), 4096, 48000), maximumLevelGain);
}

TEST (ImpulsePreparation, ASungPhraseAtMinusSixDbfsClipsOnlyInTheKnownTypes)
{
    // Matched to pink noise, a dark tank is louder than the dry where a voice
    // has its energy (200-800 Hz), and a held vowel builds up on its
    // resonances. These types still clip the phrase at some length; each must
    // still do so, so that a level law that cures one has it taken out here.
    const std::string stillClipping[] = { "70's Spring", "Combo30", "ComboModern", "Dubb classic 2", "Dubb king 1", "Fox 3180",
                                          "MetalAmp", "MME-II (Brilliance 0)", "Mode 05", "Mode 05 long", "Mode 09 long",
                                          "Mode 10", "Mode 10 long", "Mode 11 long", "Mode Reverb only", "Monovoice EC100",
                                          "Panzer2a", "Vintage Spring type 1", "Vintage Spring type 2" };
    double loudest = 0.0;
    for (int type = 1; type <= impulseResponseCount; ++type)
    {
        double highest = 0.0;
        for (float length : { 0.1f, 0.5f, 1.0f })
        {
            const auto prepared = prepareImpulse (48000, 3, type, length);
            highest = std::max (highest, analysis::phrasePeak ({ prepared.samples.begin(), prepared.samples.end() }, 48000.0));
        }
        loudest = std::max (loudest, highest);
        const std::string name = impulseResponseNames[type - 1];
        const bool known = std::find (std::begin (stillClipping), std::end (stillClipping), name) != std::end (stillClipping);
        std::printf ("%-24s phrase peaks at %6.2f dBFS\n", name.c_str(), 20.0 * std::log10 (highest));
        EXPECT_EQ (highest >= 1.0, known) << name << " peaks at " << highest;
    }
    std::printf ("loudest wet peak of the phrase: %.2f dBFS\n", 20.0 * std::log10 (loudest));
}

TEST (ImpulsePreparation, TheWholeChainAtFullMixKeepsThePinkNoiseLevel)
{
    // Through the processor as a host runs it, at 96 kHz so the rate
    // converters take part: steady pink noise in, wet only out.
    const double rate = 96000.0;
    const auto noise = analysis::periodicPinkNoise (1 << 19, rate, 5);
    for (int type : { 5, 6, 16, 17, 25 })
    {
        RigSetup s;
        s.rate = rate;
        s.type = type;
        s.quality = 2;
        s.length = 0.5f;
        ReverbRig rig (s);
        Channels input (1, std::vector<float> (noise.size()));
        for (size_t i = 0; i < noise.size(); ++i)
            input[0][i] = static_cast<float> (0.1 * noise[i]);
        const auto out = rig.render (input, { 512, 1, 77, 256 });
        // After the 2 s response has filled: the last three seconds.
        const size_t from = noise.size() - static_cast<size_t> (3.0 * rate);
        const double level = 20.0 * std::log10 (testsignals::rms (out[0], from) / testsignals::rms (input[0], from));
        EXPECT_LE (std::abs (level), 1.5) << impulseResponseNames[type - 1];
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

// A response whose length is no multiple of the factor keeps its last
// decimated sample (the decimator writes it; under the sanitizers a buffer cut
// to the whole multiples shows as a write past its end).
// A response longer than the decimating filter keeps floor (length / f)
// samples, as saved projects were made with; a shorter one keeps the filter's
// whole output, so a lone sample still sounds (the filter's first tap is 0).
TEST (ImpulsePreparation, DecimatedLengthsKeepOldProjectsAndShortResponsesWhole)
{
    for (const int quality : { 1, 2 })
        for (const int length : { 1, 2, 3, 40, 41, 80, 81, 82, 2205, 2206 })
        {
            std::vector<float> samples (static_cast<size_t> (length), 0.0f);
            samples.front() = 0.9f;
            samples.back() += 0.1f;
            StoredResponse response;
            response.channels[0] = samples.data();
            response.channelCount = 1;
            response.length = response.fullLength = length;

            const auto prepared = prepareImpulse (response, 44100, quality, 1.0f, 1);
            const int f = prepared.factor, order = ImpulseDecimator::orderFor (f);
            const auto expected = length > order ? length / f : (length + order + f - 1) / f;
            EXPECT_EQ (static_cast<int> (prepared.samples.size()), expected) << "quality " << quality << ", " << length << " samples";

            double energy = 0.0;
            for (const float sample : prepared.samples)
                energy += static_cast<double> (sample) * sample;
            EXPECT_GT (energy, 0.0) << "quality " << quality << ", " << length << " samples";
        }
}
