/*
 * Pins down what a host sees of the processor: its parameters, names, programs, channel layouts
 * and reported tail. Most tests question a freshly made processor from the fixture and compare it
 * with fixed tables, so a change of order, range or text fails here. The tail test is the one that
 * runs audio: it has to process blocks after each parameter change before the status and the tail
 * describe the new response.
 */
#include "plugin/FactoryPresets.h"
#include "ProcessorFixture.h"

#include <cmath>

#include "engine/ImpulseNames.h"
#include "engine/RateFactors.h"

using namespace emberhollow;

namespace
{
struct ExpectedParameter
{
    // The id is compared exactly and apart from the displayed name, since the two differ:
    // "predelay" is shown as "Pre-delay", while "tone" and "type" are displayed in lower case.
    const char* id;
    const char* name;
    bool isInteger;
    float minimum, maximum, interval, defaultValue;
};

// A row's position is the parameter's index, so rows may not be reordered on their own. Ranges and
// defaults are in plain units, not normalised to 0..1, and the last type follows the number of
// built-in responses.
const ExpectedParameter expectedParameters[] = {
    { "length", "Length", false, 0.01f, 1.0f, 0.01f, 0.5f },
    { "mix", "Mix", false, 0.0f, 1.0f, 0.01f, 0.5f },
    { "tone", "tone", false, 0.0f, 1.0f, 0.01f, 0.5f },
    { "quality", "Quality", true, 1.0f, 3.0f, 1.0f, 2.0f },
    { "type", "type", true, 1.0f, static_cast<float> (impulseResponseCount), 1.0f, 1.0f },
    { "dwell", "Dwell", false, 0.0f, 10.0f, 0.01f, 0.0f },
    { "predelay", "Pre-delay", false, 0.0f, 250.0f, 0.1f, 0.0f },
    { "lowcut", "Low cut", false, 0.0f, 1.0f, 0.001f, 0.0f },
    { "crash", "Crash", true, 0.0f, 1.0f, 1.0f, 0.0f },
};
} // namespace

using ParameterTest = ProcessorTest;

TEST_F (ParameterTest, ParametersFollowTheTableInOrder)
{
    const auto& parameters = processor->getParameters();
    // Stops the test on a wrong count, because the loop below indexes both the parameter list and
    // the table up to 9.
    ASSERT_EQ (parameters.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->paramID, expected.id);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getLabel(), "");
        // Checked both ways, so a parameter has to be exactly one of the two kinds. A whole-number
        // interval alone would not tell an integer parameter from a float one.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr, expected.isInteger);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr, ! expected.isInteger);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.minimum);
        EXPECT_FLOAT_EQ (range.end, expected.maximum);
        EXPECT_FLOAT_EQ (range.interval, expected.interval);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // JUCE reports values normalised, so they are converted before comparing. Quality's
        // default of 2 in the range 1 to 3 is held as 0.5, and 1 + 0.5 * 2 gives 2 again. The line
        // after it checks that a new processor starts at that default.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), expected.defaultValue);
        EXPECT_TRUE (p->isAutomatable());
    }
}

TEST_F (ParameterTest, TypeTextsNameTheImpulseResponses)
{
    const std::pair<int, const char*> cases[] = {
        { 1, "70's Spring" }, { 6, "Dubb classic 1" }, { 9, "Dubb classic 2" }, { 11, "MME-II (Brilliance 0)" },
        { 21, "Mode 05 long" }, { 22, "Mode 05" }, { 34, "Mode Reverb only" }, { 38, "Vintage Spring type 2" },
    };

    for (auto& [value, name] : cases)
    {
        const juce::AudioProcessorParameter& type = parameteraccess::parameterAt (*processor, ReverbParameter::type);
        // Types count from 1, but getText takes a normalised value, so the number goes through the
        // parameter's own range first.
        EXPECT_EQ (type.getText (parameteraccess::normalised (ReverbParameter::type, static_cast<float> (value)), 100), name);
    }

    const juce::AudioProcessorParameter& quality = parameteraccess::parameterAt (*processor, ReverbParameter::quality);
    const juce::AudioProcessorParameter& type = parameteraccess::parameterAt (*processor, ReverbParameter::type);
    // Quality runs from 1 to 3, so the normalised 0.5 is the middle step, 2.
    EXPECT_EQ (quality.getText (0.5f, 100), "Mid");
    // Typed text may be the response's number instead of its name, and the answer comes back
    // normalised.
    EXPECT_EQ (type.getValueForText ("17"), parameteraccess::normalised (ReverbParameter::type, 17.0f));
}

TEST_F (ParameterTest, IdentityAndProgramsAreFixed)
{
    EXPECT_EQ (processor->getName(), "EmberHollow");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 0);

    // Program 0 is the defaults a new instance starts with, then the factory bank.
    EXPECT_EQ (processor->getNumPrograms(), 1 + factoryPresetCount);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    // Programs are one ahead of the preset array, because program 0 is the defaults. Program 3
    // below is therefore factoryPresets[2], and factoryPresetCount + 1 is the first index past the
    // end.
    EXPECT_EQ (processor->getProgramName (1), factoryPresets[0].name);
    EXPECT_EQ (processor->getProgramName (factoryPresetCount + 1), "");
    processor->setCurrentProgram (3);
    // The call is accepted without effect: the name read back below is still the factory one.
    processor->changeProgramName (3, "renamed");
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->getProgramName (3), factoryPresets[2].name);
    processor->setCurrentProgram (factoryPresetCount + 1);
    EXPECT_EQ (processor->getCurrentProgram(), 3) << "a program beyond the list changes nothing";

    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

// A VST3 host may switch the input bus off whatever the plug-in says (the
// wrapper then feeds it silence); hosts that ask the processor first hear that
// no input is not a layout it runs.
TEST_F (ParameterTest, LayoutCheckTakesOneOrTwoChannelsEachWayOnly)
{
    const std::tuple<int, int, bool> cases[] = {
        { 2, 2, true }, { 1, 1, true }, { 1, 2, true }, { 2, 1, true }, { 0, 2, false }, { 2, 0, false }, { 4, 4, false },
    };

    for (auto& [ins, outs, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // For 0 channels this gives an empty set, which JUCE treats as a disabled bus. The check
        // further down only asks about the layout and does not switch the processor to it.
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), accepted) << ins << " in, " << outs << " out";
    }
}

TEST_F (ParameterTest, ConstructionLoadsNothing)
{
    // -1 lies outside the range of each of these four parameters, so it cannot be mistaken for a
    // setting that was really loaded.
    EXPECT_EQ (processor->getRememberedSettings().type, -1);
    EXPECT_EQ (processor->getRememberedSettings().quality, -1);
    EXPECT_EQ (processor->getRememberedSettings().tone, -1.0f);
    EXPECT_EQ (processor->getRememberedSettings().length, -1.0f);
    EXPECT_FALSE (status().installed);
    EXPECT_EQ (status().buildCount, 0);
}

TEST_F (ParameterTest, ReportedTailIsTheResponsePlusTheFiltersAndFollowsLengthAndType)
{
    prepareAndStart (48000.0, 256);

    // The installed response's duration (its length is counted at the
    // processing rate), and at most a few tens of
    // milliseconds of filter delay and ring-out beyond it.
    auto checkTail = [this] (const char* what)
    {
        SCOPED_TRACE (what);
        // Gives a changed parameter time to take effect. Without these blocks the status and the
        // tail could still belong to the previous response.
        processSilence (4096);
        const auto s = status();
        // Length times quality factor gives samples at the set's rate, and dividing by that rate
        // gives seconds. With a factor of 2 and a rate of 48000, for example, a length of 24000
        // would last 1.0 s.
        const double response = static_cast<double> (s.impulseLength * qualityFactorFor (s.settings.quality, s.settings.setRate)) / s.settings.setRate;
        EXPECT_GE (processor->getTailLengthSeconds(), response);
        // The 50 ms bound keeps the filters' share small, so a tail left over from a longer
        // response would be caught.
        EXPECT_LE (processor->getTailLengthSeconds(), response + 0.05);
        return processor->getTailLengthSeconds();
    };

    const double middle = checkTail ("defaults");
    set (ReverbParameter::length, 1.0f);
    const double longest = checkTail ("length 1");
    set (ReverbParameter::length, 0.1f);
    const double shortest = checkTail ("length 0.1");
    EXPECT_GT (longest, middle);
    EXPECT_LT (shortest, middle);

    // Responses differ in length: some type reports another tail at full length.
    set (ReverbParameter::length, 1.0f);
    bool typeMatters = false;
    // Starts at 2 because the longest tail was measured with the default type, 1. It stops at the
    // first type whose tail differs by more than 10 ms, which spares building the rest.
    for (int type = 2; type <= impulseResponseCount && ! typeMatters; ++type)
    {
        set (ReverbParameter::type, static_cast<float> (type));
        typeMatters = std::abs (checkTail ("another type") - longest) > 0.01;
    }
    EXPECT_TRUE (typeMatters);
}
