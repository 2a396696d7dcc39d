#include "ProcessorFixture.h"

#include "plugin/ToneLaw.h"

#include <thread>

class ReactionTest : public ProcessorTest
{
protected:
    void SetUp() override { prepareAndStart(); }
};

TEST (ReactionPrepare, PrepareInstallsAStageForTheRateLayoutAndSettings)
{
    struct Case
    {
        double hostRate;
        int inputChannels;
        int setRate;
    };
    const Case cases[] = { { 44100.0, 2, 44100 }, { 96000.0, 1, 48000 }, { 176400.0, 2, 44100 } };


    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostRate);
        auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
        processor->setPlayConfigDetails (c.inputChannels, 2, c.hostRate, 512);
        processor->prepareToPlay (c.hostRate, 512);

        // Built by prepareToPlay itself, before any block: none by the worker.
        const auto s = processor->getEngineStatus();
        EXPECT_TRUE (s.installed);
        EXPECT_EQ (s.buildCount, 0);
        EXPECT_EQ (s.settings, processor->currentStageSettings());
        EXPECT_EQ (s.settings.setRate, c.setRate);
        EXPECT_EQ (s.settings.channels, c.inputChannels);
        EXPECT_EQ (s.settings.quality, 2);
        EXPECT_EQ (s.settings.type, 1);
        EXPECT_FLOAT_EQ (s.settings.length, 0.5f);
        EXPECT_GT (s.impulseLength, 0);
    }
}

TEST_F (ReactionTest, TypeAndQualityChangesRebuildAndAskForLayout)
{
    EXPECT_EQ (buildsAfterNextBlock(), 0);

    set (ReverbParameter::type, 4.0f);
    EXPECT_EQ (buildsAfterNextBlock(), 1);

    const int layoutsBefore = processor->getLayoutRequestCount();
    set (ReverbParameter::type, 5.0f);
    EXPECT_EQ (processor->getRememberedSettings().type, 5);
    EXPECT_EQ (buildsAfterNextBlock(), 1);
    EXPECT_EQ (status().settings.type, 5);
    EXPECT_EQ (processor->getLayoutRequestCount(), layoutsBefore + 1);

    // A notification carrying the value in use (as a restore sends) rebuilds
    // nothing but still asks the editor for a layout.
    juce::AudioProcessorParameter& type = parameteraccess::parameterAt (*processor, ReverbParameter::type);
    type.setValueNotifyingHost (type.getValue());
    EXPECT_EQ (buildsAfterNextBlock(), 0);
    EXPECT_EQ (processor->getLayoutRequestCount(), layoutsBefore + 2);

    set (ReverbParameter::quality, 3.0f);
    EXPECT_EQ (processor->getRememberedSettings().quality, 3);
    EXPECT_EQ (buildsAfterNextBlock(), 1);
    EXPECT_EQ (status().settings.quality, 3);
    EXPECT_EQ (status().settings.type, 5);
}

TEST_F (ReactionTest, LengthRebuildsOnlyBeyondItsDeadBand)
{
    ASSERT_FLOAT_EQ (processor->getRememberedSettings().length, 0.5f);
    const int shorter = status().impulseLength;

    set (ReverbParameter::length, 0.54f);
    EXPECT_FLOAT_EQ (processor->getRememberedSettings().length, 0.5f);
    EXPECT_EQ (buildsAfterNextBlock(), 0);
    EXPECT_FLOAT_EQ (status().settings.length, 0.5f);

    set (ReverbParameter::length, 0.56f);
    EXPECT_FLOAT_EQ (processor->getRememberedSettings().length, 0.56f);
    EXPECT_EQ (buildsAfterNextBlock(), 1);
    EXPECT_FLOAT_EQ (status().settings.length, 0.56f);
    EXPECT_GT (status().impulseLength, shorter);
}

TEST_F (ReactionTest, ToneRetunesOnlyBeyondItsDeadBandAndNeverRebuilds)
{
    // Before any change the cutoffs are the neutral ones.
    EXPECT_EQ (status().lowPassCutoffHz, 21100);
    EXPECT_EQ (status().highPassCutoffHz, 10);

    set (ReverbParameter::tone, 0.53f);
    EXPECT_FLOAT_EQ (processor->getRememberedSettings().tone, 0.5f);
    EXPECT_EQ (status().lowPassCutoffHz, 21100);

    set (ReverbParameter::tone, 0.3f);
    EXPECT_FLOAT_EQ (processor->getRememberedSettings().tone, 0.3f);
    EXPECT_EQ (status().lowPassCutoffHz, 4248);

    set (ReverbParameter::tone, 0.9f);
    EXPECT_EQ (status().highPassCutoffHz, 1839);
    EXPECT_EQ (status().lowPassCutoffHz, 4248);

    // Into the dead zone: the law chooses no filter and both cutoffs stay.
    set (ReverbParameter::tone, 0.5f);
    EXPECT_FLOAT_EQ (processor->getRememberedSettings().tone, 0.5f);
    EXPECT_EQ (status().lowPassCutoffHz, 4248);
    EXPECT_EQ (status().highPassCutoffHz, 1839);
    EXPECT_EQ (buildsAfterNextBlock(), 0);
}

TEST_F (ReactionTest, MixChangesNothingRemembered)
{
    const auto type = processor->getRememberedSettings().type;
    const auto quality = processor->getRememberedSettings().quality;
    const auto length = processor->getRememberedSettings().length;
    const auto tone = processor->getRememberedSettings().tone;

    set (ReverbParameter::mix, 0.9f);

    EXPECT_EQ (processor->getRememberedSettings().type, type);
    EXPECT_EQ (processor->getRememberedSettings().quality, quality);
    EXPECT_EQ (processor->getRememberedSettings().length, length);
    EXPECT_EQ (processor->getRememberedSettings().tone, tone);
    EXPECT_EQ (buildsAfterNextBlock(), 0);
}

TEST_F (ReactionTest, BlockSizeChangesNeverRebuildButChannelChangesDo)
{
    // Every call size, empty and longer than prepared ones included.
    for (int n : { 256, 1, 100, 0, 4096, 511, 512 })
        EXPECT_EQ (buildsAfterNextBlock (n), 0) << n;

    // A block in the new layout asks for a stage, which arrives with the next.
    processSilence (256, 1);
    EXPECT_EQ (buildsAfterNextBlock (256, 1), 1);
    EXPECT_EQ (status().settings.channels, 1);

    for (int n : { 0, 256, 17 })
        EXPECT_EQ (buildsAfterNextBlock (n, 1), 0) << n;
}

TEST_F (ReactionTest, ARunOfChangesEndsWithTheLatestSettingsInstalled)
{
    // Changes closer together than the fade find two stages still fading; at
    // mix 0 the wet path stands still, fades included, until the mix returns.
    struct Case
    {
        const char* what;
        float mix;
        int block;
    };
    const Case cases[] = { { "changes closer together than the fade", 1.0f, 64 }, { "at mix 0", 0.0f, 512 } };
    int type = 1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set (ReverbParameter::mix, c.mix);
        for (int i = 0; i < 10; ++i)
            processSilence (4096);

        for (int change = 0; change < 5; ++change)
        {
            set (ReverbParameter::type, static_cast<float> (++type));
            processSilence (c.block);
        }

        // A second of blocks with the wet path running, long enough for any fade to end.
        set (ReverbParameter::mix, 1.0f);
        for (int i = 0; i < 44100 / c.block; ++i)
            processSilence (c.block);

        EXPECT_EQ (status().settings.type, type);
        EXPECT_EQ (status().settings, processor->currentStageSettings());
    }
}

// A build must not be held back because a setting moved meanwhile without
// asking for one of its own (a move of "length" within its dead band).
TEST_F (ReactionTest, ABuildIsHeardWhenLengthMovesWithinItsDeadBandMeanwhile)
{
    // The worker builds "type" 4 from length 0.5; before the audio thread takes
    // the stage, "length" moves by less than its dead band, which asks for no
    // build of its own.
    const int builds = status().buildCount;
    set (ReverbParameter::type, 4.0f);
    while (status().buildCount == builds)
        std::this_thread::yield();
    set (ReverbParameter::length, 0.53f);

    for (int i = 0; i < 10; ++i)
        processSilence (512);

    EXPECT_EQ (status().settings.type, 4);
}

TEST (ReactionBeforePrepare, FirstToneChangeAlwaysAppliesTheLawAndNothingIsInstalled)
{
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();

    // lastTone starts at -1, so even a change to a nearby value applies the law.
    parameteraccess::setNormalised (*processor, ReverbParameter::tone, 0.0f);
    EXPECT_FLOAT_EQ (processor->getRememberedSettings().tone, 0.0f);
    EXPECT_EQ (processor->getEngineStatus().lowPassCutoffHz, 100);

    // Without prepareToPlay there is no chain to install into.
    parameteraccess::setNormalised (*processor, ReverbParameter::type, 0.5f);
    EXPECT_EQ (processor->getRememberedSettings().type, juce::roundToInt (parameteraccess::valueOf (*processor, ReverbParameter::type)));
    EXPECT_FALSE (processor->getEngineStatus().installed);
}
