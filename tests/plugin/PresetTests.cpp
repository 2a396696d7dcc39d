/*
 * Covers presets from saving to recall: the user's preset folder, the factory bank, the mark for
 * an edited preset and the A/B comparison. A preset travels as a block of bytes from presetState
 * through the folder's write and readFile into recallPreset, which answers with an empty text on
 * success or a reason on failure. Tests judge the outcome by parameter values, the view of the
 * current preset, whole-state bytes or a render. Preset files go into a scratch data folder, so
 * the tests depend on the folder object finding that place.
 */
#include "ProcessorFixture.h"

#include "plugin/FactoryPresets.h"
#include "state/UserPresetFolder.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ResponseFiles.h"
#include "testsupport/ScratchDataHome.h"

namespace
{
class PresetTest : public ProcessorTest
{
protected:
    ScratchDataHome dataHome;
    responsefiles::ScratchFolder scratch;

    static juce::MemoryBlock stateOf (EmberHollowReverbAudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }

    // Normalised values in parameter order, compared exactly. Saving, recalling or switching sides
    // may therefore not round a value on the way.
    static std::vector<float> valuesOf (EmberHollowReverbAudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // An impulse and a burst of noise through the reverb, rendered offline.
    static blockrendering::Channels renderOf (EmberHollowReverbAudioProcessor& p)
    {
        // Changes the processor it is given: afterwards it is in offline mode and prepared for 48
        // kHz. Two processors treated alike and fed the same fixed input can be compared sample
        // for sample.
        p.setNonRealtime (true);
        p.setPlayConfigDetails (2, 2, 48000, 512);
        p.prepareToPlay (48000, 512);
        blockrendering::Channels input (2, std::vector<float> (12000, 0.0f));
        input[0][0] = input[1][0] = 1.0f;
        // The index is unsigned, so its square cannot overflow, and the formula gives the same
        // burst on each run. It starts 0.125 s after the impulse, which lets the two excite the
        // reverb separately.
        for (size_t i = 6000; i < 6500; ++i)
            input[0][i] = input[1][i] = 0.25f * std::sin (0.37f * static_cast<float> (i * i % 977));
        return blockrendering::renderInBlocks (p, input, { 512, 31, 200 });
    }
};
} // namespace

// Saved into the user's folder and recalled in another instance: the same
// settings, the same own file (carried in the preset) and the same sound.
TEST_F (PresetTest, AUserPresetRoundTripsWithAndWithoutAnOwnFile)
{
    for (const bool withFile : { false, true })
    {
        SCOPED_TRACE (withFile ? "with a file" : "without a file");
        // A new instance for each pass, so no file, preset name or mark from the previous one
        // carries over.
        processor = std::make_unique<EmberHollowReverbAudioProcessor>();
        set (ReverbParameter::length, 0.37f);
        set (ReverbParameter::mix, 0.8f);
        set (ReverbParameter::tone, 0.3f);
        // Set before the file is loaded. A change of type afterwards would go back to a built-in
        // response, and the check that the file is in use would fail.
        set (ReverbParameter::type, 12.0f);
        const auto response = scratch / "room.wav";
        if (withFile)
        {
            responsefiles::write (response, responsefiles::decayingNoise (2, 12000, 48000, 0.2, 5), 48000);
            processor->loadImpulseFile (response);
            processor->waitForImpulseFile();
            ASSERT_TRUE (processor->getImpulseFileView().fileInUse);
        }

        const UserPresetFolder folder;
        // Stops the test before anything is written if the folder does not point into the scratch
        // data home, so the presets of whoever runs it stay untouched.
        ASSERT_EQ (folder.location(), dataHome.presetFolder());
        const auto name = withFile ? "Room of my own" : "Bright drip";
        ASSERT_TRUE (folder.write (name, processor->presetState (name), UserPresetFolder::Replace::no).done);
        processor->notePresetSaved (name);
        EXPECT_TRUE (folder.names().contains (name));
        response.deleteFile(); // the preset carries what the reverb uses of it

        EmberHollowReverbAudioProcessor other;
        const auto read = UserPresetFolder::readFile (folder.fileOf (name));
        // The bytes are optional and are dereferenced on the next line, so a failed read has to
        // end the test here, with its reason.
        ASSERT_TRUE (read.bytes) << read.reason;
        EXPECT_EQ (other.recallPreset (*read.bytes, name), "");

        EXPECT_EQ (valuesOf (other), valuesOf (*processor));
        EXPECT_EQ (other.getPresetView().name, name);
        EXPECT_FALSE (other.getPresetView().edited);
        EXPECT_EQ (other.getImpulseFileView().fileInUse, withFile);
        EXPECT_EQ (other.getImpulseFileView().fileName, withFile ? "room.wav" : "");
        // Compares inside EXPECT_TRUE, so a failure prints this message and not thousands of
        // samples.
        EXPECT_TRUE (renderOf (other) == renderOf (*processor)) << "the preset sounds as it was saved";
    }
}

TEST_F (PresetTest, APresetIsNeverWrittenOverUnaskedNorUnderANameThatIsNoFilesName)
{
    const UserPresetFolder folder;
    // Taken before the mix is changed, so the two blocks differ although they carry the same name.
    // That lets the file's content tell which of them was written last.
    const auto first = processor->presetState ("Keep");
    set (ReverbParameter::mix, 0.1f);
    const auto second = processor->presetState ("Keep");
    ASSERT_TRUE (folder.write ("Keep", first, UserPresetFolder::Replace::no).done);

    const auto refused = folder.write ("Keep", second, UserPresetFolder::Replace::no);
    EXPECT_FALSE (refused.done);
    // A refusal because the name is taken is reported apart from other failures, so a caller can
    // ask and try again with Replace::yes.
    EXPECT_TRUE (refused.exists);
    // Reads the file again on each call, so the comparisons see what is on disk and not a copy in
    // memory.
    const auto kept = [&] { return *UserPresetFolder::readFile (folder.fileOf ("Keep")).bytes; };
    EXPECT_TRUE (kept() == first);

    EXPECT_TRUE (folder.write ("Keep", second, UserPresetFolder::Replace::yes).done);
    EXPECT_TRUE (kept() == second);
    // Written through a temporary file that the rename took away.
    EXPECT_EQ (folder.location().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts again with hidden files included. The count above would miss a temporary file left
    // behind under a hidden name.
    EXPECT_EQ (folder.location().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    for (const auto* bad : { "", " ", "a/b", "..", ".hidden", "tab\there" })
    {
        const auto written = folder.write (bad, first, UserPresetFolder::Replace::no);
        EXPECT_FALSE (written.done) << bad;
        EXPECT_TRUE (written.reason.isNotEmpty()) << bad;
    }
    // None of the refused names may have left a file, not even one under a tidied version of the
    // name.
    EXPECT_EQ (folder.names(), juce::StringArray ("Keep"));
}

// A damaged or foreign file is refused with its reason, and the instance
// keeps every setting, its file and its A/B comparison.
TEST_F (PresetTest, ADamagedOrForeignPresetIsRefusedAndChangesNothing)
{
    const auto response = responsefiles::write (scratch / "own.wav", responsefiles::decayingNoise (1, 6000, 48000, 0.1, 9), 48000);
    processor->loadImpulseFile (response);
    processor->waitForImpulseFile();
    const auto good = processor->presetState ("Good");

    // The good preset is already taken, so a new instance can replace the one that made it. It
    // gets a factory preset, a changed mix and the second comparison side, so a recall that reset
    // any of these would alter the state.
    processor = std::make_unique<EmberHollowReverbAudioProcessor>();
    processor->recallFactoryPreset (4);
    set (ReverbParameter::mix, 0.66f);
    processor->showComparisonSide (1);
    const auto before = stateOf (*processor);

    juce::MemoryBlock foreign;
    // Wrapped in the same binary XML container the processor uses, so only the root tag gives it
    // away as foreign.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHERPLUGIN"), foreign);
    auto badFlac = good;
    // The embedded samples come last in the block, so a byte ten from the end damages them and
    // leaves the settings text readable.
    static_cast<char*> (badFlac.getData())[badFlac.getSize() - 10] ^= 0x55;

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "cut short", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "its file's samples spoilt", badFlac },
        { "another plug-in's", foreign },
        { "text", juce::MemoryBlock ("not a preset at all", 19) },
        { "empty", {} },
    };

    for (const auto& c : cases)
    {
        // An empty answer would mean the preset was accepted. The state is compared after each
        // case, so the message names the one that changed something.
        EXPECT_NE (processor->recallPreset (c.bytes, "Bad"), "") << c.what;
        EXPECT_TRUE (stateOf (*processor) == before) << c.what;
    }
    EXPECT_EQ (processor->getPresetView().name, factoryPresets[4].name);
    // A missing file gives an empty optional instead of an empty block, so a caller can tell it
    // from a file without content.
    EXPECT_EQ (UserPresetFolder::readFile (scratch / "missing.ehpreset").bytes.has_value(), false);
}

TEST_F (PresetTest, TheMarkShowsAControlMovedSinceTheRecallUntilItIsBack)
{
    EXPECT_EQ (processor->getPresetView().name, "Default");
    EXPECT_FALSE (processor->getPresetView().edited);

    processor->recallFactoryPreset (6);
    EXPECT_EQ (processor->getPresetView().name, factoryPresets[6].name);
    EXPECT_FALSE (processor->getPresetView().edited);
    // The exact normalised value after the recall, kept to be put back later. Going through plain
    // units could round it and leave the mark on.
    const auto mix = parameteraccess::parameterAt (*processor, ReverbParameter::mix).getValue();

    // The mark appears only if the value really differs, so this relies on the factory preset
    // having another mix. The same holds for the tone set further down.
    set (ReverbParameter::mix, 0.05f);
    EXPECT_TRUE (processor->getPresetView().edited);
    parameteraccess::parameterAt (*processor, ReverbParameter::mix).setValueNotifyingHost (mix);
    EXPECT_FALSE (processor->getPresetView().edited);

    // A project saved with the mark keeps it.
    set (ReverbParameter::tone, 0.9f);
    const auto state = stateOf (*processor);
    EmberHollowReverbAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (reopened.getPresetView().name, factoryPresets[6].name);
    EXPECT_TRUE (reopened.getPresetView().edited);
    // Factory preset 6 is program 7, since program 0 is the defaults.
    EXPECT_EQ (reopened.getCurrentProgram(), 7);
}

// Both sides of the comparison, the side shown and each side's preset come
// back with a saved project.
TEST_F (PresetTest, TheABComparisonSurvivesASaveAndRestore)
{
    processor->recallFactoryPreset (2);
    const auto a = valuesOf (*processor);

    // Side 1 is B. The values must equal A's before anything is edited, or the later differences
    // could not be put down to the two changes below.
    processor->showComparisonSide (1);
    EXPECT_EQ (valuesOf (*processor), a) << "B starts as a copy of A";
    set (ReverbParameter::mix, 0.9f);
    set (ReverbParameter::type, 30.0f);
    const auto b = valuesOf (*processor);

    const auto state = stateOf (*processor);
    EmberHollowReverbAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // The project was saved with B showing, so the restored instance has to open on B and not on
    // A.
    EXPECT_EQ (reopened.getPresetView().comparisonSide, 1);
    EXPECT_EQ (valuesOf (reopened), b);
    EXPECT_TRUE (reopened.getPresetView().edited);

    // A was hidden when the project was saved, so its values and its unedited mark can come only
    // from what the state holds for the other side.
    reopened.showComparisonSide (0);
    EXPECT_EQ (valuesOf (reopened), a);
    EXPECT_EQ (reopened.getPresetView().name, factoryPresets[2].name);
    EXPECT_FALSE (reopened.getPresetView().edited);

    reopened.showComparisonSide (1);
    EXPECT_EQ (valuesOf (reopened), b);
    // Copies onto the side being shown, so the live parameters have to change at once and not only
    // the stored copy of B.
    reopened.copyComparisonAToB();
    EXPECT_EQ (valuesOf (reopened), a) << "B shown, A copied onto it";
}
