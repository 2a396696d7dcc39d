#include "ProcessorFixture.h"

#include "plugin/ToneLaw.h"

namespace
{
float lowPassCoefficientFor (int cutoff, int rate = 44100)
{
    OnePoleFilter f;
    f.init (true, rate, cutoff);
    return f.getCoefficient();
}
} // namespace

class ReactionTest : public ProcessorTest
{
protected:
    void SetUp() override { prepareAndStart(); }

    // Reloads asked for by a reaction run at the start of the next block.
    int reloadsAfterNextBlock()
    {
        const int before = processor->getReloadCount();
        processSilence (512);
        return processor->getReloadCount() - before;
    }
};

TEST_F (ReactionTest, FirstBlockLoadsOnce)
{
    EXPECT_EQ (processor->getReloadCount(), 1);
    EXPECT_EQ (processor->irSetRate, 44100);
    EXPECT_EQ (processor->previousBlockSize, 512);
    EXPECT_TRUE (processor->stereoEngines);
    EXPECT_EQ (reloadsAfterNextBlock(), 0);
}

TEST_F (ReactionTest, TypeAndQualityChangesReloadAndAskForLayout)
{
    set ("type", 4.0f);
    EXPECT_EQ (reloadsAfterNextBlock(), 1);

    const int layoutsBefore = processor->getLayoutRequestCount();
    set ("type", 5.0f);
    EXPECT_EQ (processor->lastType, 5);
    EXPECT_EQ (reloadsAfterNextBlock(), 1);
    EXPECT_EQ (processor->getLayoutRequestCount(), layoutsBefore + 1);

    // A notification carrying the value in use (as a restore sends) reloads nothing
    // but still asks the editor for a layout.
    juce::AudioProcessorParameter& type = *processor->typeParameter;
    type.setValueNotifyingHost (type.getValue());
    EXPECT_EQ (reloadsAfterNextBlock(), 0);
    EXPECT_EQ (processor->getLayoutRequestCount(), layoutsBefore + 2);

    set ("quality", 3.0f);
    EXPECT_EQ (processor->lastQuality, 3);
    EXPECT_EQ (reloadsAfterNextBlock(), 1);
}

TEST_F (ReactionTest, LengthReloadsOnlyBeyondItsDeadBand)
{
    ASSERT_FLOAT_EQ (processor->lastLength, 0.5f);

    set ("length", 0.54f);
    EXPECT_FLOAT_EQ (processor->lastLength, 0.5f);
    EXPECT_EQ (reloadsAfterNextBlock(), 0);

    set ("length", 0.56f);
    EXPECT_FLOAT_EQ (processor->lastLength, 0.56f);
    EXPECT_EQ (reloadsAfterNextBlock(), 1);
}

TEST_F (ReactionTest, ToneRetunesOnlyBeyondItsDeadBand)
{
    const float neutralLowPass = processor->toneLowPassLeft.getCoefficient();
    EXPECT_FLOAT_EQ (neutralLowPass, lowPassCoefficientFor (21100));

    set ("tone", 0.53f);
    EXPECT_FLOAT_EQ (processor->lastTone, 0.5f);
    EXPECT_FLOAT_EQ (processor->toneLowPassLeft.getCoefficient(), neutralLowPass);

    set ("tone", 0.3f);
    EXPECT_FLOAT_EQ (processor->lastTone, 0.3f);
    EXPECT_FLOAT_EQ (processor->toneLowPassLeft.getCoefficient(), lowPassCoefficientFor (4248));
    EXPECT_FLOAT_EQ (processor->toneLowPassRight.getCoefficient(), lowPassCoefficientFor (4248));

    const float highPass = processor->toneHighPassLeft.getCoefficient();
    set ("tone", 0.5f);
    EXPECT_FLOAT_EQ (processor->lastTone, 0.5f);
    EXPECT_FLOAT_EQ (processor->toneLowPassLeft.getCoefficient(), lowPassCoefficientFor (4248));
    EXPECT_FLOAT_EQ (processor->toneHighPassLeft.getCoefficient(), highPass);
    EXPECT_EQ (reloadsAfterNextBlock(), 0);
}

TEST_F (ReactionTest, MixChangesNothingRemembered)
{
    const auto type = processor->lastType;
    const auto quality = processor->lastQuality;
    const auto length = processor->lastLength;
    const auto tone = processor->lastTone;

    set ("mix", 0.9f);

    EXPECT_EQ (processor->lastType, type);
    EXPECT_EQ (processor->lastQuality, quality);
    EXPECT_EQ (processor->lastLength, length);
    EXPECT_EQ (processor->lastTone, tone);
    EXPECT_EQ (reloadsAfterNextBlock(), 0);
}

TEST_F (ReactionTest, BlockSizeAndChannelChangesReload)
{
    processSilence (256);
    EXPECT_EQ (processor->getReloadCount(), 2);
    EXPECT_EQ (processor->previousBlockSize, 256);

    processSilence (256, 1);
    EXPECT_EQ (processor->getReloadCount(), 3);
    EXPECT_FALSE (processor->stereoEngines);

    // Empty blocks carry parameter changes only: no reload, size remembered as before.
    processSilence (0, 1);
    EXPECT_EQ (processor->getReloadCount(), 3);
    EXPECT_EQ (processor->previousBlockSize, 256);
    processSilence (256, 1);
    EXPECT_EQ (processor->getReloadCount(), 3);
}

TEST (ReactionBeforePrepare, FirstToneChangeAlwaysRetunesAndReloadsWaitForABlock)
{
    juce::ScopedJuceInitialiser_GUI runtime;
    auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();

    // lastTone starts at -1, so even a change to a nearby value applies the law.
    processor->toneParameter->setValueNotifyingHost (0.0f);
    EXPECT_FLOAT_EQ (processor->lastTone, 0.0f);
    EXPECT_FLOAT_EQ (processor->toneLowPassLeft.getCoefficient(), lowPassCoefficientFor (100));

    // Without a processed block there is nothing to reload into.
    processor->typeParameter->setValueNotifyingHost (0.5f);
    EXPECT_EQ (processor->lastType, juce::roundToInt (processor->typeParameter->get()));
    EXPECT_EQ (processor->getReloadCount(), 0);
    EXPECT_EQ (processor->irSetRate, 0);
}
