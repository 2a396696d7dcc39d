// Projects saved by earlier builds open with the same settings and sound. The
// states in tests/fixtures/states were saved by the build before the state
// carried a version, and by the first build of version 3 with the player's
// controls set, through the VST3 and LV2 hosting as hosts keep them, with
// what that build rendered after restoring each (README.md there says how).
#include "Lv2Loader.h"
#include "PluginLoader.h"
#include "Vst3HostState.h"

#include <gtest/gtest.h>

#include "analysis/TestSignals.h"
#include "plugin/ParameterTable.h"
#include "state/SavedStateBlock.h"
#include "tests/fixtures/states/FixtureRender.h"

namespace
{
using namespace statefixtures;

juce::File fixture (const juce::String& name) { return juce::File (EMBERHOLLOW_STATE_FIXTURES).getChildFile (name); }

// With movedFirst, the player's controls are away from neutral before the
// restore: a state that did not have them still gives them their neutral value.
std::unique_ptr<juce::AudioPluginInstance> opened (bool lv2, const juce::MemoryBlock& state, bool movedFirst = false)
{
    juce::String error;
    auto plugin = lv2 ? lv2host::load (rate, blockSize, error) : pluginhost::loadPlugin (pluginhost::builtBundle(), rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return nullptr;

    if (movedFirst)
    {
        // By name: the LV2 hosting lists the parameters in another order.
        for (auto* p : plugin->getParameters())
            for (auto entry : { ReverbParameter::dwell, ReverbParameter::predelay, ReverbParameter::lowcut })
                if (p->getName (100) == declarationOf (entry).name)
                    p->setValueNotifyingHost (0.7f);
        blockrendering::renderInBlocks (*plugin, oneSilentSample(), { 1 });
    }

    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    prepare (*plugin);
    blockrendering::renderInBlocks (*plugin, oneSilentSample(), { 1 });
    return plugin;
}

std::vector<float> samplesOf (const blockrendering::Channels& output)
{
    std::vector<float> samples;
    for (const auto& channel : output)
        samples.insert (samples.end(), channel.begin(), channel.end());
    return samples;
}

std::vector<float> storedRender (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    juce::MemoryInputStream stream (bytes, false);
    std::vector<float> samples;
    while (! stream.isExhausted())
        samples.push_back (stream.readFloat());
    return samples;
}

juce::MemoryBlock saved (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

// The values a fixture lists must be the instance's; a parameter it does not
// list (one its build did not have) must be at its neutral value.
void expectValues (juce::AudioPluginInstance& plugin, const juce::String& listed)
{
    juce::StringArray lines;
    lines.addLines (listed.trim());
    juce::StringArray names;
    for (const auto& line : lines)
        names.add (line.upToLastOccurrenceOf (" ", false, false));

    juce::StringArray expected, actual;
    for (auto* p : plugin.getParameters())
    {
        const auto name = p->getName (100);
        // The VST3 wrapper's program selector follows the preset recalled; it
        // is no setting of the state's (valuesOf leaves it out too).
        if (name == "Program")
            continue;
        const auto line = name + " " + juce::String (p->getValue(), 9);
        actual.add (line);
        expected.add (names.contains (name) ? lines[names.indexOf (name)] : name + " " + juce::String (p->getDefaultValue(), 9));
    }
    EXPECT_EQ (actual.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

// The player's controls' filters and dwell's curve have since been rearranged
// for speed, which rounds differently: a state that moves them renders what
// its build did to within a few float steps (-120 dBFS), where the older
// states, with the controls out of the path, render it sample for sample.
constexpr float roundingOfThePlayersControls = 1.0e-6f;

bool fixtureMovesThePlayersControls (const juce::String& name) { return name == "player-controls" || name == "preset-recalled"; }

SavedStateBlock::Read readBlock (const juce::MemoryBlock& component)
{
    return SavedStateBlock::read (component.getData(), component.getSize(), { "length", "mix", "tone", "quality", "type" },
                                  SavedStateBlock::Trailing::kept);
}
} // namespace

TEST (SavedStateFixtures, EachOpensWithItsValuesAndRendersAsTheBuildThatSavedIt)
{
    lv2host::useBuiltBundlesOnly();

    for (const auto* name : { "five-parameters", "file-in-use", "file-not-in-use", "player-controls", "preset-recalled" })
    {
        for (const auto* format : { ".vst3", ".lv2" })
        {
            for (const bool movedFirst : { false, true })
            {
                const auto file = juce::String (name) + format;
                SCOPED_TRACE (file + (movedFirst ? ", the new controls moved first" : ""));
                juce::MemoryBlock state;
                ASSERT_TRUE (fixture (file).loadFileAsData (state));

                auto plugin = opened (juce::String (format) == ".lv2", state, movedFirst);
                ASSERT_NE (plugin, nullptr);
                expectValues (*plugin, fixture (file + ".values").loadFileAsString());

                const auto output = samplesOf (blockrendering::renderInBlocks (*plugin, input(), { blockSize }));
                const auto reference = storedRender (fixture (file + ".render"));
                ASSERT_EQ (output.size(), reference.size());
                EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.01f) << "the reference is no silence";
                if (fixtureMovesThePlayersControls (name))
                    EXPECT_LE (testsignals::largestDifference (output, reference), roundingOfThePlayersControls) << "the render differs from the saving build's";
                else
                    EXPECT_TRUE (output == reference) << "the render differs from the saving build's";
            }
        }
    }
}

// Saved again, an old VST3 state is the same but for the version it now names
// the A/B comparison that version adds and the player's controls at neutral:
// the same settings text, the same file with the same use, the same wrapper data.
TEST (SavedStateFixtures, AnOldStateSavedAgainDiffersOnlyByItsVersion)
{
    for (const auto* name : { "five-parameters", "file-in-use", "file-not-in-use" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock state;
        ASSERT_TRUE (fixture (juce::String (name) + ".vst3").loadFileAsData (state));
        auto plugin = opened (false, state);
        ASSERT_NE (plugin, nullptr);

        const auto before = vst3hoststate::componentStateOf (state);
        const auto after = vst3hoststate::componentStateOf (saved (*plugin));
        ASSERT_TRUE (before && after);
        const auto old = readBlock (*before), now = readBlock (*after);
        ASSERT_TRUE (old.contents && now.contents) << old.refusal << now.refusal;

        EXPECT_EQ (old.contents->version, SavedStateBlock::unversioned);
        EXPECT_EQ (now.contents->version, SavedStateBlock::currentVersion);
        EXPECT_EQ (now.contents->parameters, old.contents->parameters);
        ASSERT_EQ (now.contents->file.has_value(), old.contents->file.has_value());
        if (old.contents->file)
        {
            EXPECT_TRUE (now.contents->file->flac == old.contents->file->flac);
            EXPECT_EQ (now.contents->file->name, old.contents->file->name);
        }
        EXPECT_EQ (now.contents->fileInUse, old.contents->fileInUse);
        EXPECT_TRUE (now.trailer == old.trailer);

        const auto textOf = [] (const juce::MemoryBlock& block)
        { return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (SavedStateBlock::tailOffset (block.getData())) - 9); };
        // What the version adds: no preset was recalled, and both sides of the
        // A/B comparison are the settings restored.
        const auto settings = textOf (*before).fromFirstOccurrenceOf ("<EMBERHOLLOWSETTINGS ", false, false).upToFirstOccurrenceOf ("/>", false, false)
                                  .upToFirstOccurrenceOf ("><IMPULSEFILE", false, false);
        const auto side = "<SLOT " + settings + " preset=\"\" presetEdited=\"0\"/>";
        const auto comparison = "<COMPARISON shown=\"A\">" + side + side + "</COMPARISON>";
        auto expected = textOf (*before).replace ("<EMBERHOLLOWSETTINGS ", "<EMBERHOLLOWSETTINGS version=\"3\" ");
        expected = expected.contains ("><IMPULSEFILE") ? expected.replace ("><IMPULSEFILE", ">" + comparison + "<IMPULSEFILE")
                                                        : expected.replace ("/>", ">" + comparison + "</EMBERHOLLOWSETTINGS>");
        // The player's controls, at neutral, in the settings and in both sides.
        EXPECT_EQ (textOf (*after).replace (" dwell=\"0.0\" predelay=\"0.0\" lowcut=\"0.0\"", ""), expected);
    }
}
