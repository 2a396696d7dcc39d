#include "HostedFixture.h"
#include "analysis/SignalAnalysis.h"
#include "engine/ImpulseNames.h"
#include "plugin/FactoryPresets.h"
#include "state/SavedStateBlock.h"
#include "testsupport/BlockRendering.h"
#include "analysis/TestSignals.h"
#include "testsupport/ParameterAccess.h"
#include "testsupport/ParameterTextCases.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

using namespace emberhollow;

namespace
{
// Program names as a VST3 host reads them: through the component's unit
// information, list by list.
juce::StringArray programListNames (juce::AudioPluginInstance& plugin)
{
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    plugin.getExtensions (finder);

    juce::StringArray names;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (finder.component == nullptr
        || finder.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk)
        return names;

    // As Steinberg's validator checks them: each list is a unit's, and every
    // program in it has a name.
    Steinberg::Vst::UnitInfo root {};
    EXPECT_EQ (units->getUnitInfo (0, root), Steinberg::kResultOk);
    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;
        EXPECT_EQ (info.id, root.programListId) << "the root unit holds the list";
        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};
            EXPECT_EQ (units->getProgramName (info.id, program, name), Steinberg::kResultOk) << program;
            names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }

    units->release();
    return names;
}
} // namespace

using HostedStepsAndProgramTest = HostedPluginTest;

// Generic controls and automation lanes step through "quality" and "type" only
// when the wrapper reports them as discrete with a step count; the value texts
// at each step stay the plug-in's own.
TEST_F (HostedStepsAndProgramTest, QualityAndTypeReachTheHostAsStepsWithTheirTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const struct
    {
        ReverbParameter entry;
        const char* name;
        int steps;
        std::vector<std::pair<int, const char*>> textAtStep;
    } cases[] = {
        { ReverbParameter::quality, "Quality", 3, { { 0, "Low" }, { 1, "Mid" }, { 2, "High" } } },
        { ReverbParameter::type, "type", impulseResponseCount, { { 0, "70's Spring" }, { 20, "Mode 05 long" }, { impulseResponseCount - 1, "Vintage Spring type 2" } } },
        { ReverbParameter::crash, "Crash", 2, { { 0, "off" }, { 1, "kick" } } },
    };

    for (const auto& c : cases)
    {
        auto& parameter = parameteraccess::parameterAt (*plugin, c.entry);
        EXPECT_EQ (parameter.getName (100), c.name) << "the name the host shows";
        EXPECT_TRUE (parameter.isDiscrete()) << c.name;
        EXPECT_EQ (parameter.getNumSteps(), c.steps) << c.name;

        for (const auto& [step, text] : c.textAtStep)
            EXPECT_EQ (parameter.getText ((float) step / (float) (c.steps - 1), 100), text) << c.name << " step " << step;
    }

    // The knobs stay continuous.
    for (auto entry : { ReverbParameter::length, ReverbParameter::mix, ReverbParameter::tone, ReverbParameter::dwell, ReverbParameter::predelay, ReverbParameter::lowcut })
        EXPECT_FALSE (parameteraccess::parameterAt (*plugin, entry).isDiscrete()) << declarationOf (entry).id;
}

// A host's generic controls and automation lanes show the panel's texts, and
// take them, or their short forms, typed back; a text that names nothing
// leaves the parameter where it is.
TEST_F (HostedStepsAndProgramTest, EveryParameterShowsThePanelsTextAndReadsItBack)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : parameterTextCases)
    {
        auto& parameter = parameteraccess::parameterAt (*plugin, c.parameter);
        const auto value = parameteraccess::normalised (c.parameter, c.value);
        const auto what = juce::String (declarationOf (c.parameter).id) + " " + juce::String (c.value);
        EXPECT_EQ (parameter.getText (value, 100), c.shown) << what;

        std::vector<const char*> typed { c.shown };
        typed.insert (typed.end(), c.alsoRead.begin(), c.alsoRead.end());
        for (const auto* text : typed)
            EXPECT_NEAR (parameter.getValueForText (text), value, 1e-6) << what << " from \"" << text << "\"";
    }

    for (int k = 0; k < parameterCount; ++k)
    {
        auto& parameter = *plugin->getParameters()[k];
        parameter.setValueNotifyingHost (1.0f); // a step of every parameter, and neither its default nor its minimum
        const auto current = parameter.getValue();
        for (const auto* text : textsNamingNoValue)
            EXPECT_FLOAT_EQ (parameter.getValueForText (text), current) << parameterTable[k].id << " from \"" << text << "\"";
    }
}

// A project saved before the parameters became stepped restores to the same
// values: the normalised values a host stores mean what they meant.
TEST_F (HostedStepsAndProgramTest, StateWrittenByTheModuleFormatRestoresTheSameSteps)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // The component state as the module writes it, quality 3 and type 21.
    const char* settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<EMBERHOLLOWSETTINGS length=\"0.5\" mix=\"0.5\" "
                           "tone=\"0.5\" quality=\"1.0\" type=\"0.5405405405405406\"/>";
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (settings), component);
    const auto state = hostStateWithComponent (component);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (parameteraccess::parameterAt (*plugin, ReverbParameter::quality).getCurrentValueAsText(), "High");
    EXPECT_EQ (parameteraccess::parameterAt (*plugin, ReverbParameter::type).getCurrentValueAsText(), "Mode 05 long");
}

TEST_F (HostedStepsAndProgramTest, TheProgramListIsTheDefaultsThenTheFactoryBank)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    juce::StringArray expected ("Default");
    for (const auto& preset : factoryPresets)
        expected.add (preset.name);
    EXPECT_EQ (programListNames (*plugin), expected);
    EXPECT_EQ (plugin->getNumPrograms(), expected.size());
}

// A host's program change sets every parameter the preset names to its value
// and the others to their defaults; each preset then renders pink noise finite
// and unclipped, its response at about the level it went in, as the responses
// are matched to keep it, and its player's controls within their own rules.
TEST_F (HostedStepsAndProgramTest, AProgramChangeRecallsEachPresetWhichRendersWithinTheLevelRules)
{
    constexpr double rate = 44100.0;
    auto plugin = load (rate, 512);
    ASSERT_NE (plugin, nullptr);

    const auto pink = analysis::periodicPinkNoise (static_cast<size_t> (rate * 3), rate, 7);
    std::vector<float> mono (pink.size());
    const auto pinkRms = analysis::rmsOf (pink);
    for (size_t i = 0; i < pink.size(); ++i)
        mono[i] = static_cast<float> (pink[i] / pinkRms * 0.25); // -12 dBFS RMS
    const blockrendering::Channels input { mono, mono };
    const auto inputDb = juce::Decibels::gainToDecibels (testsignals::rms (mono));
    double lowestDb = 100.0, highestDb = -100.0;

    for (int program = 1; program <= factoryPresetCount; ++program)
    {
        const auto& preset = factoryPresets[program - 1];
        SCOPED_TRACE (preset.name);
        plugin->setCurrentProgram (program);
        EXPECT_EQ (plugin->getCurrentProgram(), program);

        // What the plug-in holds, as its saved state says (JUCE's host updates
        // its own copies of the values later).
        const auto component = componentState (saveState (*plugin));
        juce::StringArray ids;
        for (const auto& declaration : parameterTable)
            if (! declaration.momentary)
                ids.add (declaration.id);
        const auto read = SavedStateBlock::read (component.getData(), component.getSize(), ids, SavedStateBlock::Trailing::kept);
        ASSERT_TRUE (read.contents) << read.refusal;
        EXPECT_EQ (read.contents->presetName, preset.name);
        for (const auto& declaration : parameterTable)
        {
            if (declaration.momentary)
                continue;
            double value = declaration.defaultValue;
            for (const auto& setting : preset.settings)
                if (setting.id != nullptr && juce::String (setting.id) == declaration.id)
                    value = valueInUnits (setting);
            // Hosts keep a value on the parameter's step.
            const auto onStep = std::max (1e-6, 0.5 * declaration.step / (declaration.maximum - declaration.minimum));
            EXPECT_NEAR (read.contents->valueOf (declaration.id).value_or (-1.0), declaration.toNormalised (value), onStep) << declaration.id;
        }

        // After the first second the reverb has filled in.
        const auto levelsDb = [&]
        {
            plugin->prepareToPlay (rate, 512);
            const auto output = blockrendering::renderInBlocks (*plugin, input, { 512, 77, 300 });
            plugin->releaseResources();
            std::vector<double> levels;
            for (const auto& channel : output)
            {
                EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }));
                EXPECT_LT (testsignals::peak (channel), 1.0) << "no clipping at -12 dBFS in";
                levels.push_back (juce::Decibels::gainToDecibels (testsignals::rms (channel, static_cast<size_t> (rate))) - inputDb);
            }
            return levels;
        };
        const auto withControls = levelsDb();

        // The responses' level rule holds for the response, tone and mix; the
        // player's controls then only take away (a low cut takes the bass of
        // pink noise) or, dwell, add at most its 6 dB.
        for (const auto control : { ReverbParameter::dwell, ReverbParameter::predelay, ReverbParameter::lowcut })
            parameteraccess::setValue (*plugin, control, declarationOf (control).defaultValue);
        const auto responseAlone = levelsDb();

        for (size_t c = 0; c < withControls.size(); ++c)
        {
            EXPECT_NEAR (responseAlone[c], 0.0, 6.0) << "channel " << c;
            EXPECT_LE (withControls[c], responseAlone[c] + 6.0) << "channel " << c;
            lowestDb = std::min (lowestDb, withControls[c]);
            highestDb = std::max (highestDb, withControls[c]);
        }
    }
    std::cout << "preset levels " << lowestDb << " to " << highestDb << " dB relative to the input\n";
}
