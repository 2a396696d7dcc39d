// emberhollow-render run as a process on small generated files.
#include "AudioFileWriter.h"
#include "HostedFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

#include "testsupport/AudioFileReading.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ParameterAccess.h"

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output; // standard output and error together
};

ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { EMBERHOLLOW_RENDER_TOOL };
    command.addArray (arguments);

    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (command))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

juce::AudioBuffer<float> impulse (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, 0, 1.0f);
    return buffer;
}

// A decaying noise burst on the left channel; the right channel, if any, stays silent.
juce::AudioBuffer<float> leftBurst (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    juce::Random random (3);
    for (int i = 0; i < juce::jmin (samples, 2000); ++i)
        buffer.setSample (0, i, (random.nextFloat() - 0.5f) * std::exp (-i / 400.0f));
    return buffer;
}

using audiofilereading::readAudioFile;

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int count)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}

juce::String lineStarting (const juce::String& text, const juce::String& start)
{
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (start))
            return line;
    return {};
}
} // namespace

class RenderToolTest : public HostedPluginTest
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("emberhollow-render-test", "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    juce::String write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (writeAudioFile (file, audio, rate, bits)) << name;
        return file.getFullPathName();
    }

    juce::File folder;
};

TEST_F (RenderToolTest, EveryBadInputFailsWithAClearMessageAndLeavesNoOutput)
{
    const auto good = write ("good.wav", leftBurst (1, 4410), 44100);
    const auto slow = write ("slow.wav", leftBurst (1, 4410), 32000);
    const auto quad = write ("quad.wav", leftBurst (4, 4410), 44100);
    folder.getChildFile ("damaged.wav").replaceWithText ("RIFF\x10\x00\x00\x00WAVEfmt nonsense");
    folder.getChildFile ("notes.txt").replaceWithText ("not audio at all\n");
    folder.getChildFile ("bad.state").replaceWithText ("<not a state/>");
    const auto out = path ("out.wav");

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        const char* message;
    };

    const Case cases[] = {
        { "missing input", { path ("absent.wav"), out }, "no such file" },
        { "damaged file", { path ("damaged.wav"), out }, "not a WAV, AIFF or FLAC" },
        { "unsupported format", { path ("notes.txt"), out }, "not a WAV, AIFF or FLAC" },
        { "four channels", { quad, out }, "mono or stereo" },
        { "rate passed through dry", { slow, out }, "passes audio through dry" },
        { "output not WAV", { good, path ("out.mp3") }, "give it a .wav name" },
        { "output folder missing", { good, path ("nowhere/out.wav") }, "no folder" },
        { "save-state folder missing", { "--save-state", path ("nowhere/s.state"), good, out }, "no folder" },
        { "state not EmberHollow's", { "--state", path ("bad.state"), good, out }, "not a saved EmberHollow state" },
        { "state file missing", { "--state", path ("absent.state"), good, out }, "cannot read the state file" },
        { "plug-in bundle missing", { "--plugin", path ("absent.vst3"), good, out }, "no plug-in bundle" },
        { "type number too high", { "--type", "39", good, out }, "numbered 1 to 38" },
        { "type name misspelt", { "--type", "dub king 1", good, out }, "close names: 7 \"Dubb king 1\", 8 \"Dubb king 2\"" },
        { "type name unknown", { "--type", "cathedral", good, out }, "run --list" },
        { "mix above 1", { "--mix", "1.5", good, out }, "out of range" },
        { "tone not a number", { "--tone", "bright", good, out }, "out of range" },
        { "length zero", { "--length", "0", good, out }, "out of range" },
        { "length beyond 4 s", { "--length", "4.5s", good, out }, "out of range" },
        { "quality unknown", { "--quality", "ultra", good, out }, "give low, mid or high" },
        { "block size too small", { "--block-size", "8", good, out }, "16 to 16384" },
        { "bit depth", { "--bits", "20", good, out }, "16, 24 or 32" },
        { "negative tail", { "--tail", "-1", good, out }, "out of range" },
        { "option without value", { good, out, "--mix" }, "needs a value" },
        { "unknown option", { "--wet", "1", good, out }, "unknown option" },
        { "no output named", { good }, "give an INPUT and an OUTPUT" },
    };

    const int filesBefore = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");

    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_NE (run.exitCode, 0) << c.what;
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << ": " << run.output;
        EXPECT_FALSE (run.output.contains ("wrote")) << c.what;
        // Nothing written, not even a temporary file.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), filesBefore) << c.what;
    }
}

TEST_F (RenderToolTest, ForcedUnsupportedRateRendersTheInputDryAndSaysSo)
{
    const auto input = leftBurst (1, 6400);
    const auto run = runTool ({ "--force", "--tail", "0", "--bits", "32", write ("slow.wav", input, 32000), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("the output is the dry input"));

    const auto output = readAudioFile (folder.getChildFile ("out.wav"));
    ASSERT_EQ (output.samples.getNumSamples(), input.getNumSamples());
    EXPECT_EQ (largestDifference (output.samples, input, 0, input.getNumSamples()), 0.0f);
}

TEST_F (RenderToolTest, SavedStateRendersTheSameAsTheOptionsThatMadeIt)
{
    const auto input = write ("in.wav", leftBurst (2, 8820), 44100);
    const juce::String expected = "settings:  type 7 \"Dubb king 1\", length 0.25 (1.00 s), mix 0.30, tone 0.80, quality Low";

    const auto first = runTool ({ "--type", "DUBB KING 1", "--length", "1s", "--mix", "0.3", "--tone", "0.8", "--quality", "low",
                                  "--tail", "1", "--bits", "32", "--save-state", path ("s.state"), input, path ("a.wav") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    EXPECT_EQ (lineStarting (first.output, "settings:"), expected);

    const auto second = runTool ({ "--state", path ("s.state"), "--tail", "1", "--bits", "32", input, path ("b.wav") });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_EQ (lineStarting (second.output, "settings:"), expected);

    const auto a = readAudioFile (folder.getChildFile ("a.wav")), b = readAudioFile (folder.getChildFile ("b.wav"));
    ASSERT_EQ (a.samples.getNumSamples(), b.samples.getNumSamples());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (largestDifference (a.samples, b.samples, c, a.samples.getNumSamples()), 0.0f) << c;

    // Options given beside a state override just their own setting.
    const auto overridden = runTool ({ "--state", path ("s.state"), "--mix", "1", "--tail", "0", input, path ("c.wav") });
    ASSERT_EQ (overridden.exitCode, 0) << overridden.output;
    EXPECT_EQ (lineStarting (overridden.output, "settings:"), expected.replace ("mix 0.30", "mix 1.00"));

    // The plug-in's own settings block, as a host stores it, is accepted too.
    juce::XmlElement settings (savedStateTag);
    settings.setAttribute ("type", normalisedValue (ReverbParameter::type, 12));
    settings.setAttribute ("quality", 1.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    ASSERT_TRUE (folder.getChildFile ("own.state").replaceWithData (block.getData(), block.getSize()));
    const auto own = runTool ({ "--state", path ("own.state"), "--tail", "0", input, path ("d.wav") });
    ASSERT_EQ (own.exitCode, 0) << own.output;
    EXPECT_TRUE (lineStarting (own.output, "settings:").contains ("type 12 \"MME-II (Brilliance 100)\"")) << own.output;
    EXPECT_TRUE (lineStarting (own.output, "settings:").endsWith ("quality High")) << own.output;
}

TEST_F (RenderToolTest, FilesKeepTheirChannelsRateAndLengthInTheChosenFormat)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int bits;
    };
    const Case cases[] = {
        { "stereo.wav", 2, 48000, 16 },
        { "mono.wav", 1, 44100, 24 },
        { "stereo.aiff", 2, 96000, 32 },
        { "mono.flac", 1, 88200, 24 },
    };

    for (const auto& c : cases)
    {
        const int samples = static_cast<int> (c.rate / 10);
        const auto input = write (c.name, leftBurst (c.channels, samples), c.rate, c.bits == 32 ? 24 : c.bits);
        const auto run = runTool ({ "--type", "Mode 05", "--mix", "0.7", "--tail", "0.5", "--bits", juce::String (c.bits), input, path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.output;

        const auto output = readAudioFile (folder.getChildFile ("out.wav"));
        EXPECT_EQ (output.samples.getNumChannels(), c.channels) << c.name;
        EXPECT_EQ (output.rate, c.rate) << c.name;
        EXPECT_EQ (output.bits, c.bits) << c.name;
        EXPECT_EQ (output.floatingPoint, c.bits == 32) << c.name;
        EXPECT_EQ (output.samples.getNumSamples(), samples + static_cast<int> (c.rate / 2)) << c.name;

        // The reverb rings on after the burst; stereo channels stay apart.
        const int tailStart = samples;
        EXPECT_GT (output.samples.getMagnitude (0, tailStart, output.samples.getNumSamples() - tailStart), 1.0e-3f) << c.name;
        if (c.channels == 2)
        {
            EXPECT_EQ (output.samples.getMagnitude (1, 0, output.samples.getNumSamples()), 0.0f) << c.name;
        }
    }
}

TEST_F (RenderToolTest, ImpulseComesOutAsThePluginGivesItInProcess)
{
    struct Case
    {
        double rate;
        int channels, type, quality;
    };
    const Case cases[] = { { 44100, 1, 2, 3 }, { 96000, 2, 16, 2 }, { 48000, 2, 22, 1 } };

    for (const auto& c : cases)
    {
        const int samples = static_cast<int> (c.rate / 2);
        const auto input = impulse (c.channels, samples);
        const auto run = runTool ({ "--type", juce::String (c.type), "--mix", "1", "--quality", juce::String (c.quality), "--block-size", "512",
                                    "--tail", "0", "--bits", "32", write ("impulse.wav", input, c.rate), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = readAudioFile (folder.getChildFile ("out.wav")).samples;
        ASSERT_EQ (rendered.getNumSamples(), samples);

        if (c.rate == 44100 && c.quality == 3)
        {
            // The response itself, undelayed: its onset (after the stored
            // response's own silence of some 20 ms) and its unit energy.
            double early = 0.0, energy = 0.0;
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                (i < 441 ? early : energy) += std::pow (rendered.getSample (0, i), 2.0f);
            EXPECT_LT (early, 1e-12) << "nothing before the onset but float rounding";
            EXPECT_NEAR (energy, 1.0, 0.05);
        }

        // The same impulse through the same module, loaded here at the file's rate.
        auto plugin = load (c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.channels));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.channels));
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        parameterNamed (*plugin, "Mix")->setValueNotifyingHost (1.0f);
        parameteraccess::setValue (*plugin, ReverbParameter::quality, c.quality);
        parameteraccess::setValue (*plugin, ReverbParameter::type, c.type);
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (c.rate, 512);
        plugin->prepareToPlay (c.rate, 512);

        // Whole blocks of 512, the last padded with silence, as the tool runs them.
        auto padded = blockrendering::toChannels (input);
        padded.resize (static_cast<size_t> (c.channels));
        for (auto& channel : padded)
            channel.resize (static_cast<size_t> ((samples + 511) / 512 * 512), 0.0f);
        const auto expected = blockrendering::toBuffer (blockrendering::renderInBlocks (*plugin, padded, { 512 }));

        for (int channel = 0; channel < c.channels; ++channel)
        {
            EXPECT_GT (rendered.getMagnitude (channel, 0, samples), 0.01f) << c.rate;
            EXPECT_EQ (largestDifference (rendered, expected, channel, samples), 0.0f) << c.rate << " Hz, channel " << channel;
        }
    }
}

TEST_F (RenderToolTest, DefaultTailLetsTheChosenLengthRingOut)
{
    // A 1 s response (length 0.25) must fit whole after the input.
    const auto run = runTool ({ "--length", "0.25", "--mix", "1", "--quality", "high", "--type", "1", "--bits", "32",
                                write ("impulse.wav", impulse (1, 4410), 44100), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto output = readAudioFile (folder.getChildFile ("out.wav")).samples;

    const int responseEnd = 44100 + 4410 + 441; // response, input and the filters' ring-out
    ASSERT_GE (output.getNumSamples(), responseEnd);
    EXPECT_GT (output.getMagnitude (0, 30000, 4410), 1.0e-4f); // still ringing well into the second
    EXPECT_LT (output.getMagnitude (0, responseEnd, output.getNumSamples() - responseEnd), 1.0e-6f);
    EXPECT_FALSE (run.output.contains ("still rings"));
}

TEST_F (RenderToolTest, SummaryAndSpectrogramDescribeTheRender)
{
    // Half-scale 1 kHz tone for 0.2 s: peak -6.0 dBFS, RMS -9.0 dBFS.
    juce::AudioBuffer<float> tone (2, 8820);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (c, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * static_cast<float> (i) / 44100.0f));

    const auto run = runTool ({ "--mix", "1", "--length", "0.2", "--tail", "1.5", "--spectrogram", path ("picture.png"),
                                write ("tone.wav", tone, 44100), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (lineStarting (run.output, "input:     peak").startsWith ("input:     peak -6.0 dBFS, RMS -9.0 dBFS, 0.200 s")) << run.output;
    EXPECT_TRUE (lineStarting (run.output, "output:    peak").contains (", 1.700 s")) << run.output;
    EXPECT_TRUE (lineStarting (run.output, "speed:").contains ("x real time")) << run.output;
    EXPECT_TRUE (lineStarting (run.output, "tail:").isNotEmpty()) << run.output;
    EXPECT_FALSE (run.output.containsChar ('\r')) << "progress bar drawn into a pipe";

    const auto picture = juce::ImageFileFormat::loadFrom (folder.getChildFile ("picture.png"));
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getWidth(), 1000);
    const int panel = picture.getHeight() / 2;

    // Late in the time axis the input panel is dark and the output panel still shows the tail.
    const auto brightness = [&picture] (int top)
    {
        float sum = 0.0f;
        for (int y = top + 60; y < top + 260; y += 4)
            for (int x = 250; x < 350; x += 4)
                sum += picture.getPixelAt (x, y).getBrightness();
        return sum;
    };
    EXPECT_GT (brightness (panel), 2.0f * brightness (0) + 1.0f);
}

TEST_F (RenderToolTest, ListShowsEveryResponseWithItsGroup)
{
    const auto run = runTool ({ "--list" });
    ASSERT_EQ (run.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    ASSERT_EQ (lines.size(), impulseResponseCount);
    EXPECT_EQ (lines[0].trim(), "1  70's Spring");
    EXPECT_TRUE (lines[10].contains ("MME-II (Brilliance 0)") && lines[10].endsWith ("Master MME-II"));
    EXPECT_TRUE (lines[21].contains ("22  Mode 05 ") && lines[21].endsWith ("Yolande YE701 Space Echo"));
    EXPECT_EQ (lines[impulseResponseCount - 1].trim(), "38  Vintage Spring type 2");
}
