#include "EditorFixture.h"

#include "plugin/FactoryPresets.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ParameterAccess.h"
#include "testsupport/ScratchDataHome.h"

namespace
{
// The editor over a scratch data folder: the bar finds its user presets there.
class PresetBarTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        dataHome = std::make_unique<ScratchDataHome>();
        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        dataHome.reset();
    }

    PresetBar& bar() { return control<PresetBar> ("preset bar"); }

    static juce::MemoryBlock stateOf (juce::AudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }

    static blockrendering::Channels renderOf (juce::AudioProcessor& p)
    {
        p.setNonRealtime (true);
        p.setPlayConfigDetails (2, 2, 44100, 256);
        p.prepareToPlay (44100, 256);
        blockrendering::Channels input (2, std::vector<float> (6000, 0.0f));
        input[0][0] = 1.0f;
        input[1][100] = -0.5f;
        auto output = blockrendering::renderInBlocks (p, input, { 256, 17 });
        p.releaseResources();
        return output;
    }

    std::unique_ptr<ScratchDataHome> dataHome;
};
} // namespace

// Picked from the panel's menu, each factory preset leaves the instance as the
// host's program change does: the same state, so the same parameters, and the
// same sound.
TEST_F (PresetBarTest, EveryFactoryPresetFromThePanelMatchesTheHostsProgramChange)
{
    for (int k = 0; k < factoryPresetCount; ++k)
    {
        SCOPED_TRACE (factoryPresets[k].name);
        EmberHollowReverbAudioProcessor byProgram;
        byProgram.setCurrentProgram (k + 1);

        bar().choose (PresetBar::firstFactoryItem + k);
        editor->timerCallback();
        EXPECT_EQ (bar().shownName(), factoryPresets[k].name);
        EXPECT_FALSE (bar().showsEditedMark());
        EXPECT_EQ (processor->getCurrentProgram(), k + 1);

        EXPECT_TRUE (stateOf (*processor) == stateOf (byProgram));
        EXPECT_TRUE (renderOf (*processor) == renderOf (byProgram));
    }
}

// Previous and next walk the menu's order, from the defaults through the bank
// to the user's presets and round again; a knob moved shows the mark.
TEST_F (PresetBarTest, PreviousAndNextWalkTheBankAndAMovedKnobShowsTheMark)
{
    ASSERT_TRUE (UserPresetFolder().write ("Mine", processor->presetState ("Mine"), UserPresetFolder::Replace::no).done);

    bar().step (1);
    EXPECT_EQ (bar().shownName(), factoryPresets[0].name);
    bar().step (-1);
    EXPECT_EQ (bar().shownName(), "Default");
    bar().step (-1);
    EXPECT_EQ (bar().shownName(), "Mine") << "from the first round to the last";
    bar().step (1);
    EXPECT_EQ (bar().shownName(), "Default");

    control<juce::Slider> ("mix").setValue (0.93, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_TRUE (bar().showsEditedMark());
}

// Saved from the panel into the user's folder, and recalled from its menu in
// another window.
TEST_F (PresetBarTest, SaveAsWritesTheUsersPresetThatTheMenuRecalls)
{
    parameteraccess::setValue (*processor, ReverbParameter::mix, 0.12f);
    bar().saveAs ("Quiet wash");
    editor->timerCallback();
    EXPECT_EQ (bar().message(), "");
    EXPECT_EQ (bar().shownName(), "Quiet wash");
    EXPECT_TRUE (dataHome->presetFolder().getChildFile ("Quiet wash.ehpreset").existsAsFile());

    bar().saveAs (factoryPresets[3].name);
    EXPECT_TRUE (bar().message().contains ("factory preset")) << bar().message();

    bar().choose (PresetBar::defaultsItem);
    EXPECT_NE (parameteraccess::parameterAt (*processor, ReverbParameter::mix).getValue(), 0.12f);
    bar().choose (PresetBar::firstUserItem + bar().folder().names().indexOf ("Quiet wash"));
    EXPECT_FLOAT_EQ (parameteraccess::parameterAt (*processor, ReverbParameter::mix).getValue(), 0.12f);
    EXPECT_EQ (bar().shownName(), "Quiet wash");
}

// A file that is no preset of this plug-in is said on the bar, and nothing changes.
TEST_F (PresetBarTest, ADamagedPresetFileIsRefusedOnTheBarAndChangesNothing)
{
    bar().choose (PresetBar::firstFactoryItem + 5);
    const auto before = stateOf (*processor);

    const auto damaged = dataHome->folder.getChildFile ("Broken.ehpreset");
    const auto good = processor->presetState ("Broken");
    ASSERT_TRUE (damaged.replaceWithData (good.getData(), good.getSize() - 12));

    bar().recallFile (damaged);
    editor->timerCallback();
    EXPECT_TRUE (bar().message().startsWith ("Cannot use Broken.ehpreset: ")) << bar().message();
    EXPECT_TRUE (stateOf (*processor) == before);
    EXPECT_EQ (bar().shownName(), factoryPresets[5].name);

    // The next pick clears the message.
    bar().step (1);
    EXPECT_EQ (bar().message(), "");
}
