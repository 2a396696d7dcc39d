#include "Lv2Loader.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

#include "plugin/FactoryPresets.h"
#include "state/ImpulseFileReader.h"
#include "state/SavedStateBlock.h"
#include "testsupport/AudioFileReading.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ParameterAccess.h"
#include "testsupport/ParameterTextCases.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Settings away from every default, as a host stores them: normalised, by the
// parameter's host-visible name. The same as the render tool's options below.
const std::pair<const char*, float> settings[] = {
    { "Length", parameteraccess::normalised (ReverbParameter::length, 0.3) }, { "Mix", 0.4f }, { "tone", 0.3f }, { "Quality", 1.0f },
    { "type", parameteraccess::normalised (ReverbParameter::type, 21) },
};
const juce::StringArray renderToolSettings { "--length", "0.3", "--mix", "0.4", "--tone", "0.3", "--quality", "high", "--type", "21" };

juce::String runTool (const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess process;
    if (! process.start (command))
    {
        exitCode = -1;
        return "cannot start " + command[0];
    }
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    exitCode = (int) process.getExitCode();
    return output;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

bool applySettings (juce::AudioPluginInstance& plugin)
{
    for (const auto& [name, value] : settings)
    {
        auto* parameter = parameterNamed (plugin, name);
        if (parameter == nullptr)
            return false;
        parameter->setValueNotifyingHost (value);
    }
    return true;
}

// A click, then a short burst of noise, different on each channel.
juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (2, (int) (0.4 * rate));
    signal.clear();
    juce::Random random (14);
    for (int c = 0; c < 2; ++c)
    {
        signal.setSample (c, 100 + 37 * c, 0.8f);
        for (int i = 4800; i < 7200; ++i)
            signal.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
    }
    return signal;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& signal)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) signal.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

// As a host renders offline: equal blocks, the last padded with silence.
// LV2 hands parameter changes to the plug-in with the next block it runs, and
// the plug-in glides to some of them; a host that set them before starting
// has run the plug-in on silence meanwhile, which leaves its reverb empty.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int totalSamples)
{
    plugin.setNonRealtime (true);
    plugin.setRateAndBufferSizeDetails (rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);

    const int settleSamples = static_cast<int> (0.1 * rate) / blockSize * blockSize;
    blockrendering::renderInBlocks (plugin, blockrendering::Channels (2, std::vector<float> (static_cast<size_t> (settleSamples))), { blockSize });

    const auto wholeBlocks = static_cast<size_t> ((totalSamples + blockSize - 1) / blockSize * blockSize);
    auto padded = blockrendering::toChannels (input);
    padded.resize (2);
    for (auto& channel : padded)
        channel.resize (wholeBlocks, 0.0f);

    auto output = blockrendering::renderInBlocks (plugin, padded, { blockSize });
    for (auto& channel : output)
        channel.resize (static_cast<size_t> (totalSamples));
    plugin.releaseResources();
    return blockrendering::toBuffer (output);
}

double energy (const juce::AudioBuffer<float>& signal, int from)
{
    double sum = 0.0;
    for (int c = 0; c < signal.getNumChannels(); ++c)
        for (int i = from; i < signal.getNumSamples(); ++i)
            sum += (double) signal.getSample (c, i) * signal.getSample (c, i);
    return sum;
}

// The render tool's VST3 render of input with these options, as the reference.
juce::AudioBuffer<float> vst3Render (const juce::File& input, const juce::File& output, const juce::StringArray& options)
{
    auto command = juce::StringArray { EMBERHOLLOW_RENDER_TOOL, "--plugin", EMBERHOLLOW_VST3_BUNDLE, "--bits", "32", "--tail", "1" };
    command.addArray (options);
    command.addArray ({ input.getFullPathName(), output.getFullPathName() });
    int exitCode = 0;
    const auto log = runTool (command, exitCode);
    EXPECT_EQ (exitCode, 0) << log;
    return audiofilereading::readAudioFile (output).samples;
}

// The largest difference between two renders, and the reference's peak.
std::pair<double, double> differenceAndPeak (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference)
{
    double peak = 0.0, worst = 0.0;
    for (int c = 0; c < reference.getNumChannels(); ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (reference.getSample (c, i)));
            worst = std::max (worst, (double) std::abs (output.getSample (c, i) - reference.getSample (c, i)));
        }
    return { worst, peak };
}

// The plug-in's state inside an LV2 state: JUCE's LV2 wrapper keeps it in one
// property, StateString, in JUCE's base-64 text; this puts another block there.
juce::String withPluginState (const juce::String& lv2State, const juce::MemoryBlock& pluginBlock)
{
    const auto property = lv2State.indexOf ("StateString");
    const auto open = lv2State.indexOfChar (property, '"');
    const auto close = lv2State.indexOfChar (open + 1, '"');
    if (property < 0 || open < 0 || close < 0)
        return {};
    return lv2State.substring (0, open + 1) + pluginBlock.toBase64Encoding() + lv2State.substring (close);
}

class Lv2Test : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { lv2host::useBuiltBundlesOnly(); }

    static std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = lv2host::load (rate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    juce::TemporaryFile scratch { ".wav" };
    juce::File folder { scratch.getFile().getSiblingFile ("emberhollow-lv2-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())) };

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (Lv2Test, Lv2infoListsThePluginWithItsPortsAndParameters)
{
    int exitCode = 0;
    const auto info = runTool ({ "lv2info", EMBERHOLLOW_LV2_URI }, exitCode);
    ASSERT_EQ (exitCode, 0) << info;

    EXPECT_TRUE (info.contains ("Name:              EmberHollow")) << info;
    EXPECT_TRUE (info.contains ("Author:            Quillmoor")) << info;
    for (const char* port : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" })
        EXPECT_TRUE (info.contains (juce::String ("Symbol:      ") + port)) << port;
    // JUCE's wrapper exports the programs as LV2 presets: the defaults and the factory bank.
    const auto presets = info.fromFirstOccurrenceOf ("Presets:", false, false).upToFirstOccurrenceOf ("Port 0:", false, false);
    EXPECT_TRUE (presets.contains ("Default")) << info;
    for (const auto& preset : factoryPresets)
        EXPECT_TRUE (presets.contains (juce::String ("\n\t         ") + preset.name + "\n")) << preset.name;

    // The parameters are the plug-in's patch properties, written out by -p.
    const auto description = folder.getChildFile ("description.ttl");
    runTool ({ "lv2info", "-p", description.getFullPathName(), EMBERHOLLOW_LV2_URI }, exitCode);
    ASSERT_EQ (exitCode, 0);
    const auto turtle = description.loadFileAsString();
    for (const char* id : { "length", "mix", "tone", "quality", "type" })
        EXPECT_TRUE (turtle.contains (juce::String ("<" EMBERHOLLOW_LV2_URI ":") + id + ">")) << id;
    EXPECT_TRUE (turtle.contains ("patch#writable"));
}

TEST_F (Lv2Test, HostSeesTheParametersWithTheirStepsAndTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (const auto* name : { "Length", "Mix", "tone", "Dwell", "Pre-delay", "Low cut" })
    {
        auto* parameter = parameterNamed (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_FALSE (parameter->isDiscrete()) << name;
    }

    for (auto entry : { ReverbParameter::quality, ReverbParameter::type, ReverbParameter::crash })
    {
        const auto& declaration = declarationOf (entry);
        auto* parameter = parameterNamed (*plugin, declaration.name);
        ASSERT_NE (parameter, nullptr) << declaration.name;
        EXPECT_EQ (parameter->getNumSteps(), juce::roundToInt (declaration.maximum - declaration.minimum) + 1) << declaration.name;
    }

    // LV2 carries a parameter's texts only as the scale points of a stepped
    // one: the host shows their labels and reads them back.
    for (const auto& c : parameterTextCases)
    {
        if (! declarationOf (c.parameter).stepped)
            continue;

        auto* parameter = parameterNamed (*plugin, declarationOf (c.parameter).name);
        ASSERT_NE (parameter, nullptr);
        const auto value = parameteraccess::normalised (c.parameter, c.value);
        EXPECT_EQ (parameter->getText (value, 100), juce::String (c.shown)) << declarationOf (c.parameter).id << " " << c.value;
        EXPECT_NEAR (parameter->getValueForText (c.shown), value, 1e-6) << c.shown;
    }
}

// The LV2 build is the same processor: a file rendered through it with the same
// settings matches the render tool's VST3 render.
TEST_F (Lv2Test, RendersTheSameAsTheVst3)
{
    const auto input = folder.getChildFile ("input.wav");
    const auto vst3Output = folder.getChildFile ("vst3.wav");
    const auto signal = testSignal();
    writeWav (input, signal);

    const auto reference = vst3Render (input, vst3Output, renderToolSettings);
    ASSERT_EQ (reference.getNumChannels(), 2);
    ASSERT_GT (reference.getNumSamples(), signal.getNumSamples());

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (applySettings (*plugin));
    const auto output = render (*plugin, signal, reference.getNumSamples());
    const auto [worst, peak] = differenceAndPeak (output, reference);

    // The reference is a reverb, not the dry signal: the tail after the input holds energy.
    ASSERT_GT (energy (reference, signal.getNumSamples()), 1.0e-3);
    EXPECT_LE (worst, 1.0e-4 * peak) << "largest difference " << worst << " at a peak of " << peak;
}

TEST_F (Lv2Test, StateRoundTripsIntoASecondInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (applySettings (*first));
    // LV2 parameters reach the plug-in with the next processed block.
    render (*first, {}, blockSize);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    for (const auto& [name, value] : settings)
        ASSERT_GT (std::abs (parameterNamed (*second, name)->getValue() - value), 1.0e-3f) << name << " starts elsewhere";

    second->setStateInformation (state.getData(), (int) state.getSize());
    // The plug-in reports its restored values back with the next block.
    render (*second, {}, blockSize);
    for (const auto& [name, value] : settings)
        EXPECT_NEAR (parameterNamed (*second, name)->getValue(), value, 1.0e-5f) << name;

    // And the restored plug-in saves the same state again.
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again.toString(), state.toString());
}

// The user's file travels in the LV2 state as in the VST3 one: a state holding
// it sounds as the render tool's VST3 render with --impulse, and an instance
// saved and restored, the file deleted, sounds the same.
TEST_F (Lv2Test, AStateWithAFileSoundsAsTheVst3AndRoundTrips)
{
    // Stereo: a click on each side at its own time, then a short noise tail.
    juce::AudioBuffer<float> response (2, (int) (0.4 * rate));
    response.clear();
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
    {
        response.setSample (c, c == 0 ? 2400 : 4000, 0.9f);
        for (int i = 6000; i < response.getNumSamples(); ++i)
            response.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f) * std::exp (-(float) i / 4000.0f));
    }
    const auto responseFile = folder.getChildFile ("room.wav");
    writeWav (responseFile, response);
    auto read = ImpulseFileReader::read (responseFile);
    ASSERT_TRUE (read.impulse.has_value()) << read.problem;

    const auto input = folder.getChildFile ("input.wav");
    const auto signal = testSignal();
    writeWav (input, signal);
    const auto reference = vst3Render (input, folder.getChildFile ("vst3.wav"),
                                       { "--impulse", responseFile.getFullPathName(), "--mix", "0.6", "--tone", "0.7", "--quality", "high" });
    ASSERT_EQ (reference.getNumChannels(), 2);
    ASSERT_TRUE (responseFile.deleteFile());

    juce::XmlElement stateSettings (SavedStateBlock::settingsTag);
    stateSettings.setAttribute ("mix", 0.6);
    stateSettings.setAttribute ("tone", 0.7);
    stateSettings.setAttribute ("quality", 1.0);

    auto first = load();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock fresh;
    first->getStateInformation (fresh);
    const auto lv2State = withPluginState (fresh.toString(), SavedStateBlock::write (stateSettings, &*read.impulse, true));
    ASSERT_TRUE (lv2State.isNotEmpty()) << fresh.toString();
    first->setStateInformation (lv2State.toRawUTF8(), (int) lv2State.getNumBytesAsUTF8());
    const auto output = render (*first, signal, reference.getNumSamples());

    const auto [worst, peak] = differenceAndPeak (output, reference);
    ASSERT_GT (energy (reference, signal.getNumSamples()), 1.0e-3);
    EXPECT_LE (worst, 1.0e-4 * peak) << "largest difference " << worst << " at a peak of " << peak;

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto again = render (*second, signal, reference.getNumSamples());
    EXPECT_EQ (differenceAndPeak (again, output).first, 0.0);

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain.toString(), saved.toString());
}
