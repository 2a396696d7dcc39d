#include "HostedFixture.h"
#include "engine/ImpulseNames.h"
#include "testsupport/ParameterAccess.h"
#include "testsupport/ParameterTextCases.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace
{
// Program names as a VST3 host reads them: through the component's unit
// information, list by list. JUCE's own host shows no list of one program.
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

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;
        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};
            units->getProgramName (info.id, program, name);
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

TEST_F (HostedStepsAndProgramTest, TheOneProgramHasAName)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (programListNames (*plugin), juce::StringArray ("Default"));
}
