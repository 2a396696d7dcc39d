// emberhollow-render run as a process on small generated files.
#include "AudioFileWriter.h"
#include "HostedFixture.h"
#include "Vst3HostState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "engine/ImpulseLibrary.h"
#include "engine/ImpulsePreparation.h"
#include "state/SavedStateBlock.h"
#include "testsupport/AudioFileReading.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ParameterAccess.h"

#include "plugin/FactoryPresets.h"
#include "testsupport/ScratchDataHome.h"

using namespace emberhollow;

namespace
{
struct ToolRun
{
    // Stays -1 when the process could not be started. No test expects that code, so such a run
    // fails at its first check of the exit code.
    int exitCode = -1;
    juce::String output; // standard output and error together
};

// Runs the render tool to its end and hands back what it printed and its exit code. The arguments
// go to the process as separate words with no shell between, so names with spaces such as "DUBB
// KING 1" need no quoting.
ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { EMBERHOLLOW_RENDER_TOOL };
    command.addArray (arguments);

    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (command))
        return run;

    // The output is read before the wait. Reading goes on until the tool closes its end of the
    // pipe; waiting first could leave the tool blocked on a full pipe and this process waiting for
    // it until the timeout.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

// A single 1.0 at sample 0 of each channel. Rendered fully wet, it makes the output the response
// itself, which is what the tests that look at onsets, energy and delays rely on.
juce::AudioBuffer<float> impulse (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // An AudioBuffer starts with undefined samples, so it is cleared before the one sample per
    // channel is set.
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
    // The fixed seed gives the same burst on each call, so a failure repeats and two calls of one
    // length give equal buffers.
    juce::Random random (3);
    // The noise starts within 0.5 of zero and falls by a factor of e every 400 samples. At sample
    // 2000 exp (-5) leaves about 0.003, so stopping there makes no audible step. A shorter buffer
    // takes just the start of the burst.
    for (int i = 0; i < juce::jmin (samples, 2000); ++i)
        buffer.setSample (0, i, (random.nextFloat() - 0.5f) * std::exp (-i / 400.0f));
    return buffer;
}

using audiofilereading::readAudioFile;

// The largest gap between two buffers over the first count samples of one channel. Callers make
// sure that both buffers reach that far, as getSample does no range check in a release build. A
// result of exactly 0 means equal samples, the demand wherever two renders must match.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int count)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}

// The first line that begins with start, case included, or an empty string if there is none. Tests
// compare whole report lines with it, so a missing line shows up as an empty one in the failure
// message.
juce::String lineStarting (const juce::String& text, const juce::String& start)
{
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (start))
            return line;
    return {};
}
} // namespace

// Gives each test a folder of its own for inputs and outputs and removes it afterwards. The tests
// start the tool as a separate process on files in that folder and judge it by its exit code, its
// printed lines and the files it leaves. Some also call load and render the same input in this
// process, to compare sample by sample.
class RenderToolTest : public HostedPluginTest
{
protected:
    void SetUp() override
    {
        // A name not yet in use is picked, so files left by an earlier run that was stopped are
        // neither read nor counted by the tests that compare the folder before and after.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("emberhollow-render-test", "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    // Writes a test input and returns its full path, ready to be an argument. The default of 32
    // bits keeps the float samples unrounded; the tests that compare the tool's output with a
    // buffer in memory at a difference of 0 depend on it.
    juce::String write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
    {
        const auto file = folder.getChildFile (name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns the path.
        EXPECT_TRUE (writeAudioFile (file, audio, rate, bits)) << name;
        return file.getFullPathName();
    }

    juce::File folder;
};

TEST_F (RenderToolTest, EveryBadInputFailsWithAClearMessageAndLeavesNoOutput)
{
    const auto good = write ("good.wav", leftBurst (1, 4410), 44100);
    const auto slow = write ("slow.wav", leftBurst (1, 4410), 4000);
    const auto quad = write ("quad.wav", leftBurst (4, 4410), 44100);
    folder.getChildFile ("damaged.wav").replaceWithText ("RIFF\x10\x00\x00\x00WAVEfmt nonsense");
    folder.getChildFile ("notes.txt").replaceWithText ("not audio at all\n");
    folder.getChildFile ("bad.state").replaceWithText ("<not a state/>");
    // States in JUCE's binary XML whose text JUCE's own parser loops on for
    // ever, or turns into a value its strings copy past the end of.
    const auto writeStateText = [this] (const char* name, const juce::String& text)
    {
        // The block is put together by hand because JUCE's writer would not produce such text:
        // magic number, length, text, closing zero. writeInt is little-endian, as the header
        // needs, and the length counts UTF-8 bytes, not characters.
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
        block << text;
        block.writeByte (0);
        folder.getChildFile (name).replaceWithData (block.getData(), block.getDataSize());
    };
    writeStateText ("looping.state", "<EMBERHOLLOWSETTINGS mix=\"0.9\"><?p?>x</EMBERHOLLOWSETTINGS>");
    // 0x400041 lies above 0x10ffff, the last Unicode code point. The eight references stand inside
    // the number of the mix attribute, so a reader has to turn them into characters before it can
    // judge the value.
    writeStateText ("beyond.state", "<EMBERHOLLOWSETTINGS mix=\"0.9e" + juce::String::repeatedString ("&#x400041;", 8) + "\"/>");
    const auto out = path ("out.wav");

    // 2: a command line the tool cannot use, refused before any work; 1: a
    // file or the plug-in that could not be used.
    struct Case
    {
        // Names the case in the failure messages; it takes no part in the check itself.
        const char* what;
        juce::StringArray arguments;
        int exitCode;
        // A piece of the expected output, looked for anywhere in it, so a case can leave out text
        // that is not its concern.
        juce::String message;
    };

    // Two rows carry more than they show. The spectrogram stretch starts at 9 s, while 4410
    // samples at 44.1 kHz and a tail of 1 s make a render of 1.10 s. The preset given with a state
    // names bad.state, which alone would end with 1; the expected 2 means the clash of options is
    // found before the state is read.
    const Case cases[] = {
        { "missing input", { path ("absent.wav"), out }, 1, "no such file" },
        { "damaged file", { path ("damaged.wav"), out }, 1, "not a WAV, AIFF or FLAC" },
        { "unsupported format", { path ("notes.txt"), out }, 1, "not a WAV, AIFF or FLAC" },
        { "four channels", { quad, out }, 1, "mono or stereo" },
        { "rate passed through dry", { slow, out }, 1, "passes audio through dry" },
        { "output format not written", { good, path ("out.mp3") }, 2, "written as WAV (.wav), AIFF (.aiff, .aif, .aifc) or FLAC (.flac)" },
        { "float into FLAC", { "--bits", "32", good, path ("out.flac") }, 2, "only a WAV file holds: give --bits 16 or 24 for FLAC" },
        { "float into AIFF", { "--bits", "32", good, path ("out.aiff") }, 2, "give --bits 16 or 24 for AIFF" },
        { "spectrogram format not written", { "--spectrogram", path ("s.gif"), good, out }, 2, "--spectrogram writes PNG (.png) or JPEG" },
        { "output folder missing", { good, path ("nowhere/out.wav") }, 2, "no folder" },
        { "save-state folder missing", { "--save-state", path ("nowhere/s.state"), good, out }, 2, "no folder" },
        { "output-dir missing", { "--output-dir", path ("nowhere"), good }, 2, "--output-dir " + path ("nowhere") + " does not exist" },
        { "jobs without output-dir", { "--jobs", "2", good, out }, 2, "give --output-dir too, or leave --jobs out" },
        { "spectrogram stretch without spectrogram", { "--spectrogram-from", "1", good, out }, 2, "give --spectrogram too" },
        { "spectrogram stretch past the end", { "--spectrogram", path ("s.png"), "--spectrogram-from", "9", "--tail", "1", good, out }, 1,
          "--spectrogram-from 9.00 s is past the end of the render, which is 1.10 s long" },
        { "input given twice", { "--output-dir", folder.getFullPathName() + "/batch", good, good }, 2, "is given twice" },
        { "state not EmberHollow's", { "--state", path ("bad.state"), good, out }, 1, "not a saved EmberHollow state" },
        { "state JUCE's parser loops on", { "--state", path ("looping.state"), good, out }, 1, "not a saved EmberHollow state" },
        { "state with a character beyond Unicode", { "--state", path ("beyond.state"), good, out }, 1, "not a saved EmberHollow state" },
        { "state file missing", { "--state", path ("absent.state"), good, out }, 1, "no such file: " + path ("absent.state") },
        { "plug-in bundle missing", { "--plugin", path ("absent.vst3"), good, out }, 1, "no plug-in bundle" },
        { "type number too high", { "--type", "39", good, out }, 2, "numbered 1 to 38" },
        { "type name misspelt", { "--type", "dub king 1", good, out }, 2, "close names: 7 \"Dubb king 1\", 8 \"Dubb king 2\"" },
        { "type name unknown", { "--type", "cathedral", good, out }, 2, "run --list" },
        { "mix above 1", { "--mix", "1.5", good, out }, 2, "--mix 1.5 is out of range" },
        { "mix not a number", { "--mix", "x", good, out }, 2, "--mix x is not a number: give a value from 0 to 1" },
        { "tone not a number", { "--tone", "bright", good, out }, 2, "--tone bright is not a number" },
        { "length zero", { "--length", "0", good, out }, 2, "out of range" },
        { "length beyond 4 s", { "--length", "4.5s", good, out }, 2, "out of range" },
        { "length not a number", { "--length", "longs", good, out }, 2, "--length longs is not a number" },
        { "quality unknown", { "--quality", "ultra", good, out }, 2, "give low, mid or high" },
        { "dwell above 10", { "--dwell", "11", good, out }, 2, "--dwell 11 is out of range: give a value from 0 to 10" },
        { "pre-delay beyond 250 ms", { "--predelay", "300ms", good, out }, 2, "--predelay 300ms is out of range: give a value from 0 to 250" },
        { "low cut below 40 Hz", { "--lowcut", "20", good, out }, 2, "give off, or a cutoff from 40 to 1000 Hz" },
        { "crash time negative", { "--crash-at", "1,-2", good, out }, 2, "--crash-at 1,-2 is not a number: give seconds from 0" },
        { "block size too small", { "--block-size", "8", good, out }, 2, "16 to 16384" },
        { "block size not a number", { "--block-size", "big", good, out }, 2, "--block-size big is not a number" },
        { "bit depth", { "--bits", "20", good, out }, 2, "16, 24 or 32" },
        { "negative tail", { "--tail", "-1", good, out }, 2, "out of range" },
        { "option without value", { good, out, "--mix" }, 2, "needs a value" },
        { "unknown option", { "--wet", "1", good, out }, 2, "unknown option" },
        { "no output named", { good }, 2, "give an INPUT and an OUTPUT" },
        { "preset unknown", { "--preset", "cathedral", good, out }, 2, "no factory preset, user preset or file of that name" },
        { "preset with a state", { "--preset", "Dub Snare Splash", "--state", path ("bad.state"), good, out }, 2, "give one of them" },
    };

    // The batch folder must exist before the count below, which includes it. The case of an input
    // given twice also needs it, or the run would stop at the missing folder instead.
    ASSERT_TRUE (folder.getChildFile ("batch").createDirectory());
    // Taken once the inputs are in place and before the first run. The same number is expected
    // after each case, so the first case that leaves something behind is named, though later ones
    // will fail with it.
    const int filesBefore = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");

    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << ": " << run.output;
        EXPECT_FALSE (run.output.contains ("wrote")) << c.what;
        // Nothing written, not even a temporary file.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), filesBefore) << c.what;
        // The count above does not look into subfolders, so the batch folder is checked on its
        // own.
        EXPECT_EQ (folder.getChildFile ("batch").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << c.what;
    }
}

TEST_F (RenderToolTest, ForcedUnsupportedRateRendersTheInputDryAndSaysSo)
{
    const auto input = leftBurst (1, 6400);
    // 4000 Hz is a rate the tool refuses without --force. The tail of 0 keeps the output as long
    // as the input and 32 bits keeps the floats unrounded, so the dry output can be compared
    // sample by sample.
    const auto run = runTool ({ "--force", "--tail", "0", "--bits", "32", write ("slow.wav", input, 4000), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("the output is the dry input"));

    const auto output = readAudioFile (folder.getChildFile ("out.wav"));
    ASSERT_EQ (output.samples.getNumSamples(), input.getNumSamples());
    EXPECT_EQ (largestDifference (output.samples, input, 0, input.getNumSamples()), 0.0f);
}

TEST_F (RenderToolTest, SavedStateRendersTheSameAsTheOptionsThatMadeIt)
{
    const auto input = write ("in.wav", leftBurst (2, 8820), 44100);
    // The settings line shows values in one fixed form, however they were typed. The length of 1s
    // becomes 0.25, as the full range is 4 s, the name in capitals becomes type 7 with its own
    // spelling, and 200Hz becomes 200 Hz.
    const juce::String expected = "settings:  type 7 \"Dubb king 1\", length 0.25 (1.00 s), mix 0.30, tone 0.80, quality Low, "
                                  "dwell 4.0, pre-delay 30.0 ms, low cut 200 Hz";

    const auto first = runTool ({ "--type", "DUBB KING 1", "--length", "1s", "--mix", "0.3", "--tone", "0.8", "--quality", "low",
                                  "--dwell", "4", "--predelay", "30", "--lowcut", "200Hz", "--tail", "1", "--bits", "32", "--save-state", path ("s.state"), input, path ("a.wav") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    EXPECT_EQ (lineStarting (first.output, "settings:"), expected);

    // No setting is given here, so the line and the audio can match the first run only if the
    // state carried all eight settings. Tail and bits are not in the settings line and are given
    // again.
    const auto second = runTool ({ "--state", path ("s.state"), "--tail", "1", "--bits", "32", input, path ("b.wav") });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_EQ (lineStarting (second.output, "settings:"), expected);

    // Both renders are 32-bit files, so the comparison that follows sees the samples as rendered,
    // without rounding that could hide a small difference.
    const auto a = readAudioFile (folder.getChildFile ("a.wav")), b = readAudioFile (folder.getChildFile ("b.wav"));
    ASSERT_EQ (a.samples.getNumSamples(), b.samples.getNumSamples());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (largestDifference (a.samples, b.samples, c, a.samples.getNumSamples()), 0.0f) << c;

    // Options given beside a state override just their own setting.
    const auto overridden = runTool ({ "--state", path ("s.state"), "--mix", "1", "--tail", "0", input, path ("c.wav") });
    ASSERT_EQ (overridden.exitCode, 0) << overridden.output;
    // Replacing one piece of the expected line checks two things at once: the mix given beside the
    // state wins, and the other settings still come from the state.
    EXPECT_EQ (lineStarting (overridden.output, "settings:"), expected.replace ("mix 0.30", "mix 1.00"));

    // The plug-in's own settings block, as a host stores it, is accepted too.
    juce::XmlElement settings (SavedStateBlock::settingsTag);
    // Attributes hold normalised values from 0 to 1, so type 12 has to be converted first. Quality
    // 1.0 is the top of its range, which the settings line shows as High.
    settings.setAttribute ("type", normalisedValue (ReverbParameter::type, 12));
    settings.setAttribute ("quality", 1.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    ASSERT_TRUE (folder.getChildFile ("own.state").replaceWithData (block.getData(), block.getSize()));
    const auto own = runTool ({ "--state", path ("own.state"), "--tail", "0", input, path ("d.wav") });
    ASSERT_EQ (own.exitCode, 0) << own.output;
    EXPECT_TRUE (lineStarting (own.output, "settings:").contains ("type 12 \"MME-II (Brilliance 100)\"")) << own.output;
    // The block names neither dwell, pre-delay nor low cut, as a state without these parameters
    // would not. They must come out at 0.0, 0.0 ms and off.
    EXPECT_TRUE (lineStarting (own.output, "settings:").contains ("quality High, dwell 0.0, pre-delay 0.0 ms, low cut off")) << own.output;
}

// Crashes through the hosted plug-in, at the times given: silent before the
// first, heard after it, below full scale, and the same each run.
TEST_F (RenderToolTest, CrashesLandAtTheirTimesAndRepeat)
{
    const auto input = write ("silence.wav", juce::AudioBuffer<float> (2, 22050), 44100);
    for (auto& name : { "a.wav", "b.wav" })
    {
        // The same command runs twice with different output names. With the mix at 1 just the wet
        // signal is heard, so what the checks below find comes from the crashes and not from the
        // input.
        const auto run = runTool ({ "--crash-at", "0.1,0.3", "--mix", "1", "--quality", "high", "--tail", "0.5", "--bits", "32", input, path (name) });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    const auto a = readAudioFile (folder.getChildFile ("a.wav")).samples, b = readAudioFile (folder.getChildFile ("b.wav")).samples;
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    // The first crash is at 0.1 s, which is sample 4410 at 44.1 kHz. The samples before it must be
    // exactly 0, in both channels, since this form of getMagnitude looks at all of them.
    EXPECT_EQ (a.getMagnitude (0, 4410), 0.0f) << "nothing before the first crash";
    // Samples 4410 to 8819 are the stretch from 0.1 to 0.2 s. The second crash comes at 0.3 s,
    // sample 13230, so what is heard here belongs to the first.
    EXPECT_GT (a.getMagnitude (4410, 4410), 0.05f) << "the first crash, once the springs carry it";
    EXPECT_LT (a.getMagnitude (0, a.getNumSamples()), 1.0f);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (largestDifference (a, b, c, a.getNumSamples()), 0.0f) << c;
}

// A factory preset by its name (any case) renders as the settings it names; a
// user preset is found by name in the user's folder, and listed with the bank.
TEST_F (RenderToolTest, PresetsRenderAsTheirSettingsAndTheListShowsThem)
{
    // Made before the first run and kept until the test ends, because the tool looks for user
    // presets in this object's preset folder. Presets of whoever runs the tests then stay out of
    // the list checked at the end.
    const ScratchDataHome dataHome;
    const auto input = write ("in.wav", leftBurst (2, 8820), 44100);

    // The state saved here has a second use: further down it is copied into the preset folder as a
    // user preset.
    const auto preset = runTool ({ "--preset", "DUB SNARE SPLASH", "--tail", "1", "--bits", "32", "--save-state", path ("p.state"), input, path ("a.wav") });
    ASSERT_EQ (preset.exitCode, 0) << preset.output;
    EXPECT_EQ (lineStarting (preset.output, "preset:"), "preset:    Dub Snare Splash");
    const juce::String expected = "settings:  type 7 \"Dubb king 1\", length 0.80 (3.20 s), mix 0.55, tone 0.50, quality Mid, dwell 8.0, pre-delay 0.0 ms, low cut 250 Hz";
    EXPECT_EQ (lineStarting (preset.output, "settings:"), expected);

    // The preset's settings given one by one. Pre-delay is left out because the preset has 0.0 ms,
    // which is also the value without the option.
    const auto spelt = runTool ({ "--type", "7", "--length", "0.8", "--mix", "0.55", "--tone", "0.5", "--quality", "mid", "--dwell", "8", "--lowcut", "250",
                                  "--tail", "1", "--bits", "32",
                                  input, path ("b.wav") });
    ASSERT_EQ (spelt.exitCode, 0) << spelt.output;
    const auto a = readAudioFile (folder.getChildFile ("a.wav")), b = readAudioFile (folder.getChildFile ("b.wav"));
    ASSERT_EQ (a.samples.getNumSamples(), b.samples.getNumSamples());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (largestDifference (a.samples, b.samples, c, a.samples.getNumSamples()), 0.0f) << c;

    ASSERT_TRUE (dataHome.presetFolder().createDirectory());
    // A saved state serves as a preset file without conversion; the extension and the folder are
    // what make it one.
    ASSERT_TRUE (juce::File (path ("p.state")).copyFileTo (dataHome.presetFolder().getChildFile ("My Snare.ehpreset")));
    // The name is given in lower case and without the extension, so the lookup has to find My
    // Snare.ehpreset by its bare name whatever the case. The mix given beside it replaces that one
    // setting.
    const auto own = runTool ({ "--preset", "my snare", "--mix", "1", "--tail", "0", input, path ("c.wav") });
    ASSERT_EQ (own.exitCode, 0) << own.output;
    EXPECT_EQ (lineStarting (own.output, "settings:"), expected.replace ("mix 0.55", "mix 1.00"));

    const auto list = runTool ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0);
    for (const auto& factory : factoryPresets)
        EXPECT_TRUE (list.output.contains (factory.name)) << factory.name;
    // The heading, the indent and the line end are matched as one piece, so the preset must come
    // directly below the heading and be shown without its extension.
    EXPECT_TRUE (list.output.contains ("User presets (" + dataHome.presetFolder().getFullPathName() + "):\n      My Snare\n")) << list.output;
}

namespace
{
// The size of a WAV file's format chunk, and its cbSize field when it has one.
std::pair<int, int> wavFormatChunk (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    // Walks the chunks of the file. The first starts at byte 12, after RIFF, the file size and
    // WAVE. Each has a four-letter name and a four-byte size ahead of its content, hence the 8
    // bytes that must still be there before a chunk is looked at.
    for (size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const auto size = static_cast<int> (juce::ByteOrder::littleEndianInt (data + at + 4));
        // The extra size field follows 16 bytes of format fields, so it lies 8 + 16 = 24 bytes
        // from the start of the chunk. It is there only if the chunk has at least 18 bytes; a
        // 16-byte chunk gives -1 in its place.
        if (std::string_view (data + at, 4) == "fmt ")
            return { size, size >= 18 ? juce::ByteOrder::littleEndianShort (data + at + 24) : -1 };
        // Chunks are padded to an even length and the size does not count the pad byte: a chunk of
        // 5 bytes takes 8 + 6 = 14. Without this the walk would lose its place after an odd chunk.
        at += 8 + static_cast<size_t> (size + (size & 1));
    }
    // No format chunk was found. Neither number can occur in a good file, so the comparison in the
    // test fails.
    return { -1, -1 };
}
} // namespace

TEST_F (RenderToolTest, FilesKeepTheirChannelsRateAndLengthInTheChosenFormat)
{
    // The output's format is its extension's; its channels the input's unless --channels says.
    struct Case
    {
        const char* input;
        int channels;
        double rate;
        const char* output;
        // The depth asked of the output. The input is written at the same depth, except that 32
        // becomes 24.
        int bits;
        int outputChannels;
        const char* formatName; // JUCE's reader of the file written
    };
    const Case cases[] = {
        { "stereo.wav", 2, 48000, "out.wav", 16, 2, "WAV file" },
        { "mono.wav", 1, 44100, "out.flac", 24, 1, "FLAC file" },
        { "stereo.aiff", 2, 96000, "out.wav", 32, 2, "WAV file" },
        { "mono.flac", 1, 88200, "out.aiff", 24, 1, "AIFF file" },
        { "mono32.wav", 1, 44100, "out.wav", 32, 1, "WAV file" },
        { "stereo.flac", 2, 44100, "out.aif", 16, 1, "AIFF file" },
    };

    for (const auto& c : cases)
    {
        // A tenth of a second at the case's rate. With the tail of 0.5 s, a 44.1 kHz case must
        // give 4410 + 22050 = 26460 samples.
        const int samples = static_cast<int> (c.rate / 10);
        // A case with 32-bit output gets a 24-bit input, because one of those inputs is an AIFF
        // file, and floats go into WAV files alone.
        const auto input = write (c.input, leftBurst (c.channels, samples), c.rate, c.bits == 32 ? 24 : c.bits);
        const auto run = runTool ({ "--type", "Mode 05", "--mix", "0.7", "--tail", "0.5", "--bits", juce::String (c.bits), "--channels",
                                    juce::String (c.outputChannels), input, path (c.output) });
        ASSERT_EQ (run.exitCode, 0) << c.input << ": " << run.output;
        // The input line ends with the rate when the channels stay as they are, and says what it
        // was rendered to when --channels changes them. In the table that is the last row, stereo
        // to mono.
        EXPECT_EQ (lineStarting (run.output, "input:").endsWith (c.outputChannels == c.channels ? "Hz)"
                                                                 : c.outputChannels == 1 ? "rendered to mono" : "rendered to stereo"),
                   true) << run.output;

        const auto file = folder.getChildFile (c.output);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr) << c.output;
        // The reader has parsed the file's header by now, so its format name tells what the bytes
        // are and not merely what the extension claims.
        EXPECT_EQ (reader->getFormatName(), c.formatName) << c.input;

        const auto output = readAudioFile (file);
        EXPECT_EQ (output.samples.getNumChannels(), c.outputChannels) << c.input;
        EXPECT_EQ (output.rate, c.rate) << c.input;
        EXPECT_EQ (output.bits, c.bits) << c.input;
        EXPECT_EQ (output.floatingPoint, c.bits == 32) << c.input;
        EXPECT_EQ (output.samples.getNumSamples(), samples + static_cast<int> (c.rate / 2)) << c.input;

        // Float WAVs carry the size field every format but integer PCM needs,
        // so readers such as sox take them without a warning.
        if (c.bits == 32)
        {
            // 18 is the 16 bytes of format fields and the two-byte size field; the 0 in that field
            // says that no further format data follows.
            EXPECT_EQ (wavFormatChunk (file), std::make_pair (18, 0)) << c.input;
        }

        // The reverb rings on after the burst; stereo channels stay apart.
        const int tailStart = samples;
        // From tailStart on the input has ended, so a level above 0.001 can come only from the
        // reverb. A render that dropped the tail but kept the length would fail here.
        EXPECT_GT (output.samples.getMagnitude (0, tailStart, output.samples.getNumSamples() - tailStart), 1.0e-3f) << c.input;
        if (c.outputChannels == 2)
        {
            // The burst is on the left channel alone. A right channel of exact zeros shows that
            // nothing crosses over, neither in the reverb nor in reading and writing the file.
            EXPECT_EQ (output.samples.getMagnitude (1, 0, output.samples.getNumSamples()), 0.0f) << c.input;
        }
        // Several rows write to out.wav. Deleting it after each keeps a row whose render wrote
        // nothing from passing on the file of an earlier one.
        ASSERT_TRUE (file.deleteFile());
    }
}

TEST_F (RenderToolTest, ImpulseComesOutAsThePluginGivesItInProcess)
{
    struct Case
    {
        double rate;
        int channels, type, quality;
    };
    // Qualities are given as numbers here: 3 is High, 2 Mid and 1 Low. The three rows differ in
    // rate, channels, type and quality, so the comparison covers the response as stored and the
    // rate converters.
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

        // This row alone can be held against the prepared response directly. It runs at the 44.1
        // kHz the response is prepared for, and High at that rate adds no delay.
        if (c.rate == 44100 && c.quality == 3)
        {
            // The response itself, undelayed: its onset (after the stored
            // response's own silence of some 20 ms) and the energy of the
            // prepared response (kept to the default length, at its level gain).
            const auto prepared = prepareImpulse (44100, c.quality, c.type, static_cast<float> (declarationOf (ReverbParameter::length).defaultValue));
            // The input is a single 1.0, so the wet output is the response and the sum of its
            // squares must equal that of the prepared samples, here within 5 %.
            double expected = 0.0;
            for (const float v : prepared.samples)
                expected += static_cast<double> (v) * v;
            // The output is split at sample 441, which is 10 ms and so well inside the response's
            // first 20 ms of silence. The conditional below picks which of the two sums a sample
            // is added to.
            double early = 0.0, energy = 0.0;
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                (i < 441 ? early : energy) += std::pow (rendered.getSample (0, i), 2.0f);
            EXPECT_LT (early, 1e-12) << "nothing before the onset but float rounding";
            EXPECT_NEAR (energy, expected, 0.05 * expected);
        }

        // The same impulse through the same module, loaded here at the file's rate.
        auto plugin = load (c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        // One input bus and one output bus of the same width, mono or stereo as the input file is,
        // to match what the tool uses when --channels is not given.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.channels));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.channels));
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        parameteraccess::setNormalised (*plugin, ReverbParameter::mix, 1.0);
        parameteraccess::setValue (*plugin, ReverbParameter::quality, c.quality);
        parameteraccess::setValue (*plugin, ReverbParameter::type, c.type);
        // Releasing and preparing again comes after the layout and the settings are in place, so
        // rendering starts with them in force. A change still under way in the first blocks would
        // break the exact comparison at the end.
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (c.rate, 512);
        plugin->prepareToPlay (c.rate, 512);

        // Whole blocks of 512, the last padded with silence, as the tool runs them.
        auto padded = blockrendering::toChannels (input);
        // Keeps as many channels as the input bus of the layout has.
        padded.resize (static_cast<size_t> (c.channels));
        for (auto& channel : padded)
            channel.resize (static_cast<size_t> ((samples + 511) / 512 * 512), 0.0f);
        // The tool renders in blocks of 512 as well, by its --block-size option. Using the same
        // block size on both sides leaves no difference in how the audio was cut up.
        const auto expected = blockrendering::toBuffer (blockrendering::renderInBlocks (*plugin, padded, { 512 }));

        for (int channel = 0; channel < c.channels; ++channel)
        {
            // Guards the next check: two silent renders would also agree exactly.
            EXPECT_GT (rendered.getMagnitude (channel, 0, samples), 0.01f) << c.rate;
            EXPECT_EQ (largestDifference (rendered, expected, channel, samples), 0.0f) << c.rate << " Hz, channel " << channel;
        }
    }
}

// The run gives no --tail, so the length of the output is the tool's own choice, and the checks
// look at whether the response fits into it.
TEST_F (RenderToolTest, DefaultTailLetsTheChosenLengthRingOut)
{
    // A 1 s response (length 0.25) must fit whole after the input.
    const auto run = runTool ({ "--length", "0.25", "--mix", "1", "--quality", "high", "--type", "1", "--bits", "32",
                                write ("impulse.wav", impulse (1, 4410), 44100), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto output = readAudioFile (folder.getChildFile ("out.wav")).samples;

    // 44100 + 4410 + 441 = 48951 samples: 1 s of response, 0.1 s of input and 10 ms for the
    // filters. The impulse is at the start of the input, so counting the whole input leaves some
    // room.
    const int responseEnd = 44100 + 4410 + 441; // response, input and the filters' ring-out
    ASSERT_GE (output.getNumSamples(), responseEnd);
    // Sample 30000 is 0.68 s after the impulse. Sound there shows that the response was not cut
    // off earlier than the length asked for.
    EXPECT_GT (output.getMagnitude (0, 30000, 4410), 1.0e-4f); // still ringing well into the second
    // A millionth of full scale is -120 dB. Past the end of the response the file has to be as
    // good as silent, so the tail was long enough.
    EXPECT_LT (output.getMagnitude (0, responseEnd, output.getNumSamples() - responseEnd), 1.0e-6f);
    EXPECT_FALSE (run.output.contains ("still rings"));
}

TEST_F (RenderToolTest, SummaryAndSpectrogramDescribeTheRender)
{
    // Half-scale 1 kHz tone for 0.2 s: peak -6.0 dBFS, RMS -9.0 dBFS.
    juce::AudioBuffer<float> tone (2, 8820);
    // The same tone goes into both channels. At 1 kHz, 0.2 s holds 200 whole periods, so the RMS
    // lies 3 dB below the peak without a part period to disturb it.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (c, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * static_cast<float> (i) / 44100.0f));

    const auto run = runTool ({ "--mix", "1", "--length", "0.2", "--tail", "1.5", "--spectrogram", path ("picture.png"),
                                write ("tone.wav", tone, 44100), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (lineStarting (run.output, "input:     peak").startsWith ("input:     peak -6.0 dBFS, RMS -9.0 dBFS, 0.200 s")) << run.output;
    // 0.2 s of input and the tail of 1.5 s.
    EXPECT_TRUE (lineStarting (run.output, "output:    peak").contains (", 1.700 s")) << run.output;
    EXPECT_TRUE (lineStarting (run.output, "speed:").contains ("x real time")) << run.output;
    EXPECT_TRUE (lineStarting (run.output, "tail:").isNotEmpty()) << run.output;
    EXPECT_FALSE (run.output.containsChar ('\r')) << "progress bar drawn into a pipe";

    const auto picture = juce::ImageFileFormat::loadFrom (folder.getChildFile ("picture.png"));
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getWidth(), 1000);
    // The picture has two panels of equal height, the input above and the output below. This is
    // the top row of the lower one and is passed to brightness as its offset.
    const int panel = picture.getHeight() / 2;

    // Late in the time axis the input panel is dark and the output panel still shows the tail.
    const auto brightness = [] (const juce::Image& image, int top)
    {
        // Adds up every fourth pixel in both directions: 50 rows by 25 columns, 1250 pixels.
        // Columns 250 to 350 of 1000 lie after the tone's end at 0.2 s when the picture covers 1.7
        // s, but within the tone when it covers 0.2 s.
        float sum = 0.0f;
        for (int y = top + 60; y < top + 260; y += 4)
            for (int x = 250; x < 350; x += 4)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum;
    };
    // The factor of 2 asks for a clear difference. The added 1 keeps two nearly black areas from
    // passing on their ratio alone.
    EXPECT_GT (brightness (picture, panel), 2.0f * brightness (picture, 0) + 1.0f);

    // The first 0.2 s alone, as a JPEG: the same place on the axis now shows the tone.
    const auto stretch = runTool ({ "--mix", "1", "--length", "0.2", "--tail", "1.5", "--spectrogram", path ("tone.jpg"), "--spectrogram-seconds",
                                    "0.2", path ("tone.wav"), path ("out.wav") });
    ASSERT_EQ (stretch.exitCode, 0) << stretch.output;
    EXPECT_TRUE (stretch.output.contains (path ("tone.jpg") + " (spectrogram, JPEG)")) << stretch.output;
    juce::FileInputStream jpegFile (folder.getChildFile ("tone.jpg"));
    juce::JPEGImageFormat jpeg;
    // canUnderstand looks at the bytes of the file, so a PNG written under the name tone.jpg would
    // fail here.
    ASSERT_TRUE (jpeg.canUnderstand (jpegFile));
    const auto zoomed = juce::ImageFileFormat::loadFrom (folder.getChildFile ("tone.jpg"));
    ASSERT_TRUE (zoomed.isValid());
    // Compares the same place in the input panel of both pictures: silence after the tone in the
    // full one, the tone itself in the one cut to 0.2 s.
    EXPECT_GT (brightness (zoomed, 0), 2.0f * brightness (picture, 0) + 1.0f);
}

TEST_F (RenderToolTest, ListShowsEveryResponseWithItsGroup)
{
    const auto run = runTool ({ "--list" });
    ASSERT_EQ (run.exitCode, 0);
    // The trailing line end is trimmed first. It would otherwise give one more, empty, line and
    // the count below would be off by one.
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    ASSERT_EQ (lines.size(), impulseResponseCount);
    // Lines count from 0 and types from 1, so type 11 is at index 10 and type 22 at index 21. The
    // trim removes the padding before a one-digit number.
    EXPECT_EQ (lines[0].trim(), "1  70's Spring");
    EXPECT_TRUE (lines[10].contains ("MME-II (Brilliance 0)") && lines[10].endsWith ("Master MME-II"));
    EXPECT_TRUE (lines[21].contains ("22  Mode 05 ") && lines[21].endsWith ("Yolande YE701 Space Echo"));
    EXPECT_EQ (lines[impulseResponseCount - 1].trim(), "38  Vintage Spring type 2");
}

// ---------------------------------------------------------------------------
// Nothing a user has is lost: refused runs, damaged input, stopped runs, batches.

namespace
{
// Every file in a folder, hidden ones too, with a checksum of its bytes.
std::map<juce::String, size_t> checksums (const juce::File& folder)
{
    std::map<juce::String, size_t> sums;
    // Searches subfolders too and does not skip hidden entries, so a leftover temporary file is
    // found. Folders are listed as well, with the checksum of no bytes, which makes a newly
    // created folder show up in a comparison.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // The view carries the length, so zero bytes in a file do not end the hash early. With the
        // relative path as key, two maps are equal when the same names hold the same checksums.
        sums[file.getRelativePathFrom (folder)] = std::hash<std::string_view> {} (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    }
    return sums;
}

// Builds the plug-in's settings block from text values rather than numbers, so a test can store
// what a number could not express or a host would not save, such as "nan" or "1.5".
juce::MemoryBlock settingsBlock (const std::map<juce::String, juce::String>& attributes)
{
    juce::XmlElement settings (SavedStateBlock::settingsTag);
    for (const auto& [name, value] : attributes)
        settings.setAttribute (name, value);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

// The first bytes of a file, as a file of their own.
void keepStart (const juce::File& file, juce::int64 bytes)
{
    juce::MemoryBlock data;
    // ASSERT_TRUE returns from this helper alone, which is why the helper returns nothing. The
    // calling test is marked as failed but goes on.
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_TRUE (file.replaceWithData (data.getData(), static_cast<size_t> (bytes)));
}

// The whole file less a stretch from its middle, as a file with a lost piece.
void cutOutMiddle (const juce::File& file, size_t bytes)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const size_t middle = data.getSize() / 2;
    // The later bytes move down to close the gap. The file keeps its header and its end, so the
    // loss shows only to a reader that checks the audio in between.
    data.removeSection (middle, bytes);
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

// Even noise in all channels from start to end, within plus or minus level, and the same on each
// call because the seed is fixed. Noise hardly compresses, so a FLAC file of it is large and a
// piece cut from its middle is audio.
juce::AudioBuffer<float> noise (int channels, int samples, float level)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (11);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

// A process of the render tool whose id is known, so it can be sent a signal.
struct SpawnedRender
{
    // Stays or becomes -1 when no process was started. Tests check for a positive id before they
    // send a signal, because kill with -1 would reach every process the user may signal.
    pid_t pid = -1;

    // Standard output and error go to said, or nowhere.
    explicit SpawnedRender (const juce::StringArray& arguments, const juce::File& said = {})
    {
        // With no file given the output goes to /dev/null, so the tool can write as much as it
        // likes without anyone reading it.
        const auto saidTo = said == juce::File() ? std::string ("/dev/null") : said.getFullPathName().toStdString();
        std::vector<std::string> words { EMBERHOLLOW_RENDER_TOOL };
        for (const auto& a : arguments)
            words.push_back (a.toStdString());
        // The pointers refer to the strings in words, so they are taken only once that vector is
        // complete: adding to it could move the strings. Both vectors have to live until
        // posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data());
        // The argument list must end with a null pointer; that is how its length is found.
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // O_TRUNC empties the file for each run, so a check on it cannot be met by what an earlier
        // run printed.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, saidTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Must come after the open, as it copies the descriptor that standard output then has.
        // Both streams share one position in the file and do not overwrite each other.
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    // Waits for the process to end and returns the raw status, to be read with WIFSIGNALED and
    // WTERMSIG, or -1 if there is nothing to wait for. The wait also releases the process id, so
    // it is meant to be called once.
    int wait() const
    {
        int status = 0;
        return ::waitpid (pid, &status, 0) == pid ? status : -1;
    }
};
} // namespace

TEST_F (RenderToolTest, RunsThatWouldLoseAFileAreRefusedBeforeAnyWork)
{
    const auto in = write ("in.wav", leftBurst (2, 22050), 44100);
    const auto out = path ("out.wav");
    ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText ("an older render the user keeps"));
    // Two more names for the input: a symbolic link, which resolving the path would uncover, and
    // below it a hard link, which has a path of its own and can be recognised only by the file it
    // refers to.
    ASSERT_TRUE (folder.getChildFile ("in.wav").createSymbolicLink (folder.getChildFile ("in-link.wav"), false));
    ASSERT_EQ (::link (in.toRawUTF8(), path ("in-hard.wav").toRawUTF8()), 0);
    // The folder's name ends in .wav, so it passes as an output format and the refusal has to come
    // from its being a folder.
    ASSERT_TRUE (folder.getChildFile ("folder.wav").createDirectory());
    const auto state = settingsBlock ({ { "mix", "0.3" } });
    ASSERT_TRUE (folder.getChildFile ("s.state").replaceWithData (state.getData(), state.getSize()));

    // 4.5 s promised, the first 15 % there; a header and no data; a FLAC with a piece lost.
    write ("short.wav", noise (2, 4 * 44100 + 22050, 0.3f), 44100, 24);
    keepStart (folder.getChildFile ("short.wav"), folder.getChildFile ("short.wav").getSize() * 15 / 100);
    write ("empty.wav", noise (1, 44100, 0.3f), 44100, 16);
    {
        juce::MemoryBlock bytes;
        folder.getChildFile ("empty.wav").loadFileAsData (bytes);
        const std::string_view header (static_cast<const char*> (bytes.getData()), 200);
        // A name that is not found gives npos, which turns into -1 here and is caught by the check
        // below.
        const auto data = static_cast<juce::int64> (header.find ("data"));
        ASSERT_GT (data, 0);
        // Keeps the chunk's name and its size field, 8 bytes, and drops the samples. The header
        // still promises 1 s of audio while the file holds none.
        keepStart (folder.getChildFile ("empty.wav"), data + 8);
    }
    write ("lost.flac", noise (2, 2 * 44100, 0.3f), 44100, 24);
    cutOutMiddle (folder.getChildFile ("lost.flac"), 3000);

    // One bad value stands beside a good one. The state has to be refused as a whole rather than
    // rendered with the mix alone.
    const auto refused = settingsBlock ({ { "tone", "nan" }, { "mix", "0.3" } });
    ASSERT_TRUE (folder.getChildFile ("nan.state").replaceWithData (refused.getData(), refused.getSize()));
    const auto outside = settingsBlock ({ { "length", "1.5" } });
    ASSERT_TRUE (folder.getChildFile ("outside.state").replaceWithData (outside.getData(), outside.getSize()));
    ASSERT_TRUE (folder.getChildFile ("batch").createDirectory());
    write ("in.aiff", leftBurst (1, 4410), 44100, 24);

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
        juce::String message;
    };

    // The rows that name a file twice do so by the same path, by a link or by the folder: with
    // --output-dir set to the input's own folder, in.wav would be written over in.wav.
    const Case cases[] = {
        { "same input and output", { in, in }, 2, "is the input" },
        { "output a symbolic link to the input", { in, path ("in-link.wav") }, 2, "is the input" },
        { "output a hard link to the input", { in, path ("in-hard.wav") }, 2, "is the input" },
        { "spectrogram over the output", { "--spectrogram", out, in, out }, 2, "--spectrogram " + out + " is also the output" },
        { "spectrogram over the input", { "--spectrogram", in, in, out }, 2, "is the input" },
        { "saved state over the input", { "--save-state", in, in, out }, 2, "is the input" },
        { "saved state over the state read", { "--state", path ("s.state"), "--save-state", path ("s.state"), in, out }, 2, "is the --state file" },
        { "output over the impulse response", { "--impulse", out, in, out }, 2, "is the --impulse file" },
        { "output a folder", { in, path ("folder.wav") }, 2, "is a folder: give a file name in it" },
        { "batch input given twice, once through a link", { "--output-dir", path ("batch"), in, path ("in-link.wav") }, 2, "is given twice" },
        { "batch output over its input", { "--output-dir", folder.getFullPathName(), in }, 2, "is the input" },
        { "truncated WAV", { path ("short.wav"), out }, 1, "is cut short: its header promises 4.50 s" },
        { "header with no data", { path ("empty.wav"), out }, 1, "is cut short" },
        { "FLAC with a lost piece", { path ("lost.flac"), out }, 1, "is a damaged FLAC file" },
        { "state with a value the plug-in refuses", { "--state", path ("nan.state"), in, out }, 1, "tone=\"nan\" is not a value from 0 to 1" },
        { "state with a value out of range", { "--state", path ("outside.state"), in, out }, 1, "length=\"1.5\" is not a value from 0 to 1" },
    };

    // Taken after the last input is written. Comparing checksums finds an old file with new
    // contents as well, which a count of files would miss.
    const auto before = checksums (folder);

    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << ": " << run.output;
        EXPECT_FALSE (run.output.contains ("wrote")) << c.what;
        EXPECT_EQ (checksums (folder), before) << c.what << ": a file changed, or one was left behind";
    }
}

namespace
{
// Waits until a file matching pattern appears in folder: the render is writing.
bool waitForFile (const juce::File& folder, const juce::String& pattern)
{
    // 6000 tries with 5 ms between them make at least 30 s before it gives up. The short pause
    // matters, because the signal must arrive while the render is still writing.
    for (int wait = 0; wait < 6000; ++wait)
    {
        if (folder.findChildFiles (juce::File::findFiles, false, pattern).size() == 1)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}
} // namespace

TEST_F (RenderToolTest, StoppedRenderLeavesNoPartialFileAndTheOldOutputIntact)
{
    // Long enough that the render is still writing when the signal comes.
    write ("long.wav", noise (2, 90 * 44100, 0.2f), 44100, 16);
    ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText ("an older render the user keeps"));
    const auto before = checksums (folder);
    // The tool's output goes beside the test folder, not into it, so that it does not appear in
    // the checksums compared after each signal.
    const auto said = folder.getSiblingFile (folder.getFileName() + "-said.txt");

    for (const auto& [signalNumber, name] : { std::pair { SIGTERM, "SIGTERM" }, std::pair { SIGINT, "SIGINT (Ctrl-C)" }, std::pair { SIGHUP, "SIGHUP" } })
    {
        SpawnedRender render ({ "--quality", "high", path ("long.wav"), path ("out.wav") }, said);
        ASSERT_GT (render.pid, 0);
        // The temporary file is hidden, lies next to the output and carries its name. A signal
        // sent before it exists would find nothing to clean up and the test would prove little.
        ASSERT_TRUE (waitForFile (folder, ".out.wav.partial-*")) << "no temporary file seen while rendering";
        ::kill (render.pid, signalNumber);

        const int status = render.wait();
        // The process has to end by the signal itself and not by an exit code, so that a shell or
        // script that started it can tell it was interrupted.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << signalNumber << ", status " << status;
        EXPECT_EQ (checksums (folder), before) << signalNumber << ": a partial file was left, or the old output changed";
        EXPECT_TRUE (said.loadFileAsString().contains ("emberhollow-render: stopped by " + juce::String (name)
                                                       + ": the files being written were removed"))
            << said.loadFileAsString();
    }

    // A batch says what it had rendered before the stop, which is what is there.
    write ("short.wav", noise (2, 4410, 0.2f), 44100, 16);
    const auto rendered = folder.getChildFile ("rendered");
    ASSERT_TRUE (rendered.createDirectory());
    // With one job the files are rendered one after the other in the order given. Once the
    // temporary file of long.wav appears, short.wav is finished, which gives the 1 of 2 in the
    // summary.
    SpawnedRender batch ({ "--output-dir", rendered.getFullPathName(), "--jobs", "1", "--quality", "high", path ("short.wav"), path ("long.wav") },
                         said);
    ASSERT_GT (batch.pid, 0);
    ASSERT_TRUE (waitForFile (rendered, ".long.wav.partial-*"));
    ::kill (batch.pid, SIGINT);
    const int status = batch.wait();
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT) << status;
    EXPECT_TRUE (said.loadFileAsString().contains ("summary:   1 of 2 files rendered into " + rendered.getFullPathName() + " before the stop\n"))
        << said.loadFileAsString();
    const auto left = rendered.findChildFiles (juce::File::findFiles, false, "*");
    // The search includes hidden files, so one entry means that the finished file is there and the
    // temporary one is gone.
    ASSERT_EQ (left.size(), 1);
    EXPECT_EQ (left[0].getFileName(), "short.wav");
    // This file lies outside the test folder, so TearDown would not remove it.
    said.deleteFile();
}

TEST_F (RenderToolTest, ARunRemovesThePartialFilesOfKilledRunsOnly)
{
    const auto in = write ("in.wav", leftBurst (1, 4410), 44100);

    // A process that has ended and been reaped: its pid names a writer that is gone.
    SpawnedRender ended ({ "--version" });
    ASSERT_GT (ended.pid, 0);
    // Until it is waited for, an ended process keeps its id and still looks alive to a check by
    // that id.
    ended.wait();
    const juce::String gone (ended.pid), running ((int) ::getpid()); // this test stands for another job still writing

    // The form of a temporary name: a dot, the output's name, .partial-, the id of the writer and
    // six random characters. It belongs to take.wav while the run below writes out.wav, so the
    // clean-up must cover the folder and not just the run's own output.
    const auto abandoned = folder.getChildFile (".take.wav.partial-" + gone + "-Ab12Cd");
    // Each name misses one condition for removal. The last one has four characters at the end,
    // where mkstemp fills in six.
    const std::vector<juce::File> kept {
        folder.getChildFile (".other.wav.partial-" + running + "-Ef34Gh"), // its writer runs
        folder.getChildFile (".old.wav.partial-Ij56Kl"),                   // no writer named
        folder.getChildFile ("notes.partial-" + gone + "-Mn78Op"),         // not hidden: the user's
        folder.getChildFile (".take.wav.partial-" + gone + "-Qr90"),       // not what mkstemp makes
    };
    ASSERT_TRUE (abandoned.replaceWithText ("half a render"));
    for (const auto& file : kept)
        ASSERT_TRUE (file.replaceWithText ("keep me"));

    const auto run = runTool ({ "--tail", "0", in, path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (abandoned.exists());
    for (const auto& file : kept)
        EXPECT_EQ (file.loadFileAsString(), "keep me") << file.getFileName();
}

TEST_F (RenderToolTest, BatchRendersEveryGoodFileAndReportsTheBadOne)
{
    ASSERT_TRUE (folder.getChildFile ("rendered").createDirectory());
    const auto mono = leftBurst (1, 30000), stereo = leftBurst (2, 20000);
    write ("mono.wav", mono, 44100);
    write ("stereo.aifc", stereo, 48000, 24); // AIFF bytes under the AIFF-C extension
    write ("bad.wav", noise (1, 44100, 0.3f), 44100, 16);
    // 3000 bytes keep the header and a little of the 88200 bytes of audio, so the file opens but
    // is cut short.
    keepStart (folder.getChildFile ("bad.wav"), 3000);

    const auto run = runTool ({ "--output-dir", path ("rendered"), "--jobs", "2", "--tail", "0.5", "--bits", "32",
                                path ("mono.wav"), path ("bad.wav"), path ("stereo.aifc") });
    // One bad file makes the whole batch end with 1, although the other two are rendered.
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("bad.wav: " + path ("bad.wav") + " is cut short")) << run.output;
    EXPECT_TRUE (run.output.contains ("summary:   2 of 3 files rendered into " + path ("rendered") + ", 1 failed")) << run.output;

    const auto rendered = folder.getChildFile ("rendered");
    // Counts hidden files and folders too: the two outputs and no trace of the bad file, not even
    // a temporary one.
    EXPECT_EQ (rendered.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);

    // Each output is what a render of that file alone gives.
    for (const auto& [name, samples, channels, rate] : { std::tuple { "mono", 30000, 1, 44100.0 }, std::tuple { "stereo", 20000, 2, 48000.0 } })
    {
        const auto batchOutput = readAudioFile (rendered.getChildFile (juce::String (name) + ".wav"));
        ASSERT_EQ (batchOutput.samples.getNumChannels(), channels) << name;
        // The tail of 0.5 s is counted at each file's own rate: 30000 + 22050 = 52050 samples for
        // the mono file, 20000 + 24000 = 44000 for the stereo one.
        EXPECT_EQ (batchOutput.samples.getNumSamples(), samples + static_cast<int> (rate / 2)) << name;

        const auto inputName = juce::String (name) + (channels == 1 ? ".wav" : ".aifc");
        // The same options as the batch had, but one file per run. An exact match shows that two
        // jobs running side by side do not affect each other's audio.
        const auto alone = runTool ({ "--tail", "0.5", "--bits", "32", path (inputName), path ("alone.wav") });
        ASSERT_EQ (alone.exitCode, 0) << alone.output;
        const auto single = readAudioFile (folder.getChildFile ("alone.wav"));
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (largestDifference (batchOutput.samples, single.samples, c, single.samples.getNumSamples()), 0.0f) << name;
    }
}

TEST_F (RenderToolTest, BatchNamesInputsThatShareANameApart)
{
    // Each input a length of its own, so its output shows which it is.
    struct Case
    {
        const char* input;
        int samples;
        const char* output;
    };
    // Shows the naming rule. take2 has no rival and keeps its plain name. The take1 files differ
    // in their extension, so that is added. The x.wav files share even that, so the folder's name
    // goes in front as well.
    const Case cases[] = {
        { "take1.wav", 1000, "take1-wav.wav" },
        { "take1.flac", 2000, "take1-flac.wav" },
        { "a/x.wav", 3000, "a-x-wav.wav" },
        { "b/x.wav", 4000, "b-x-wav.wav" },
        { "take2.aiff", 5000, "take2.wav" },
    };
    ASSERT_TRUE (folder.getChildFile ("a").createDirectory() && folder.getChildFile ("b").createDirectory()
                 && folder.getChildFile ("rendered").createDirectory());

    // These four words must stay ahead of the inputs: the reversal below starts at the fifth entry
    // and would otherwise tear options from their values.
    juce::StringArray arguments { "--output-dir", path ("rendered"), "--tail", "0" };
    for (const auto& c : cases)
        arguments.add (write (c.input, leftBurst (1, c.samples), 44100, 24));

    // The names depend on the inputs, not on their order.
    for (const bool reversed : { false, true })
    {
        auto order = arguments;
        if (reversed)
            std::reverse (order.strings.begin() + 4, order.strings.end());
        const auto run = runTool (order);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto rendered = folder.getChildFile ("rendered");
        EXPECT_EQ (rendered.getNumberOfChildFiles (juce::File::findFiles, "*"), (int) std::size (cases));
        for (const auto& c : cases)
        {
            EXPECT_TRUE (run.output.contains ("wrote:     " + rendered.getChildFile (c.output).getFullPathName())) << run.output;
            // The length tells the files apart. With a tail of 0 an output is as long as its
            // input, so 3000 samples under a-x-wav.wav can come only from a/x.wav.
            EXPECT_EQ (readAudioFile (rendered.getChildFile (c.output)).samples.getNumSamples(), c.samples) << c.output;
        }
        // Empties the folder for the second pass, whose count and names would otherwise be met by
        // the files of the first.
        for (const auto& file : rendered.findChildFiles (juce::File::findFiles, false, "*"))
            file.deleteFile();
    }
}

TEST_F (RenderToolTest, MonoInputRendersThroughTheOneInTwoOutLayoutAcrossManyReads)
{
    // Several of the tool's reads long, each cut into blocks of 300.
    const int samples = 3 * 44100 + 123;
    const auto input = leftBurst (1, samples);
    const auto run = runTool ({ "--channels", "2", "--type", "16", "--mix", "1", "--block-size", "300", "--tail", "0", "--bits", "32",
                                write ("mono.wav", input, 44100), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("rendered to stereo")) << run.output;
    const auto rendered = readAudioFile (folder.getChildFile ("out.wav")).samples;
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), samples);

    // The whole input in one buffer, through the same module in that layout.
    auto plugin = load (44100, 300);
    ASSERT_NE (plugin, nullptr);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The module must accept one channel in and two out before the settings are made and it is
    // prepared again below; the render needs the second output channel.
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    parameteraccess::setValue (*plugin, ReverbParameter::mix, 1.0);
    parameteraccess::setValue (*plugin, ReverbParameter::type, 16);
    plugin->releaseResources();
    plugin->setNonRealtime (true);
    plugin->setRateAndBufferSizeDetails (44100, 300);
    plugin->prepareToPlay (44100, 300);

    // Padded to whole blocks, as the tool runs its last one.
    blockrendering::Channels mono { std::vector<float> (input.getReadPointer (0), input.getReadPointer (0) + samples) };
    // 132423 samples are rounded up to 442 blocks of 300, which is 132600. The added part is
    // silence and is left out of the comparison, which stops at the input's length.
    mono[0].resize (static_cast<size_t> ((samples + 299) / 300 * 300), 0.0f);
    // The last argument asks for two output channels, one more than the input has.
    const auto expected = blockrendering::toBuffer (blockrendering::renderInBlocks (*plugin, mono, { 300 }, 2));

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_GT (rendered.getMagnitude (c, 0, samples), 0.01f) << c;
        EXPECT_EQ (largestDifference (rendered, expected, c, samples), 0.0f) << "channel " << c;
    }
}

TEST_F (RenderToolTest, ReportsSayWhatWasUsedAndShowSilenceAsSilence)
{
    // An impulse and then 3 s of silence: a 1 s response rings out within the input.
    const auto within = runTool ({ "--length", "0.25", "--tail", "0.5", write ("impulse.wav", impulse (1, 3 * 44100), 44100), path ("a.wav") });
    ASSERT_EQ (within.exitCode, 0) << within.output;
    // The impulse is at the start and the length 0.25 stands for 1 s, so the sound is over long
    // before the 3 s of input end.
    EXPECT_TRUE (lineStarting (within.output, "tail:").endsWith ("it rings out within the input")) << within.output;
    EXPECT_FALSE (within.output.contains ("s past the input's end"));

    // The longest length asks for 4 s; a shorter response is used whole, and its length is reported.
    int shortType = 1;
    // Looks for the first response of at most 3 s, stored at 44.1 kHz. The length of 1 asks for 4
    // s, more than it has, so the report has to give the response's own length. The loop counts on
    // the library holding such a response.
    while (findImpulse (44100, shortType).length > 3 * 44100)
        ++shortType;
    const auto responseSeconds = findImpulse (44100, shortType).length / 44100.0;
    const auto whole = runTool ({ "--type", juce::String (shortType), "--length", "1", "--tail", "0", path ("impulse.wav"), path ("b.wav") });
    ASSERT_EQ (whole.exitCode, 0) << whole.output;
    EXPECT_TRUE (lineStarting (whole.output, "settings:").contains ("length 1.00 (" + juce::String (responseSeconds, 2) + " s, the whole response)"))
        << whole.output;

    // Silence, and stereo whose channels cancel in the mix the picture shows, are drawn black.
    auto cancelling = noise (2, 22050, 0.5f);
    // The right channel becomes a copy of the left with its sign turned, so the two add up to
    // exactly 0 at each sample although both are loud.
    cancelling.copyFrom (1, 0, cancelling, 0, 0, 22050);
    cancelling.applyGain (1, 0, 22050, -1.0f);
    juce::AudioBuffer<float> silence (2, 22050);
    silence.clear();

    // The number is how many panels are checked. For the cancelling input it is the upper one
    // alone, because the two channels need not cancel any more once the reverb has been through
    // them.
    for (const auto& [name, audio, panels] : { std::tuple { "silence.wav", silence, 2 }, std::tuple { "cancelling.wav", cancelling, 1 } })
    {
        const auto run = runTool ({ "--spectrogram", path ("picture.png"), "--tail", "0.5", write (name, audio, 44100), path ("c.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto picture = juce::ImageFileFormat::loadFrom (folder.getChildFile ("picture.png"));
        ASSERT_TRUE (picture.isValid());

        for (int panel = 0; panel < panels; ++panel)
        {
            // Keeps the maximum over every third pixel of an area inside the panel, so a single
            // bright pixel among those is enough to fail. A sum could hide it.
            float brightest = 0.0f;
            for (int y = 40; y < 280; y += 3)
                for (int x = 80; x < 900; x += 3)
                    brightest = std::max (brightest, picture.getPixelAt (x, panel * picture.getHeight() / 2 + y).getBrightness());
            EXPECT_LT (brightest, 0.05f) << name << ", panel " << panel;
        }
    }
}

TEST_F (RenderToolTest, EveryToolAnswersHelpAndVersionAndRefusesUnknownOptions)
{
    const juce::File tools (EMBERHOLLOW_TOOLS_DIR);
    juce::StringArray programs { "emberhollow-render", "emberhollow-inspect", "emberhollow-irview", "emberhollow-irmeasure",
                                 "emberhollow-phrase", "emberhollow-drawbackground" };

    for (const auto& name : programs)
    {
        const auto program = tools.getChildFile (name).getFullPathName();
        // Does for a named tool what runTool does for the render tool: output first, then the
        // wait, and -1 if the program did not start.
        const auto run = [&program] (const juce::String& argument)
        {
            juce::ChildProcess process;
            ToolRun result;
            if (process.start (juce::StringArray { program, argument }))
            {
                result.output = process.readAllProcessOutput();
                process.waitForProcessToFinish (30000);
                result.exitCode = static_cast<int> (process.getExitCode());
            }
            return result;
        };

        const auto help = run ("--help"), version = run ("--version"), unknown = run ("--no-such-option");
        EXPECT_EQ (help.exitCode, 0) << name;
        EXPECT_TRUE (help.output.startsWith ("usage: " + name) && help.output.contains ("--version")) << name << ": " << help.output;
        EXPECT_EQ (version.exitCode, 0) << name;
        // The whole output is compared, standard error included, so a warning printed beside the
        // version would fail too.
        EXPECT_EQ (version.output, name + " " + EMBERHOLLOW_VERSION + " (EmberHollow)\n") << name;
        EXPECT_EQ (unknown.exitCode, 2) << name;
        EXPECT_TRUE (unknown.output.contains ("unknown option --no-such-option")) << name << ": " << unknown.output;
        // A tool that took the unknown option for a file name would have created that file in the
        // working directory, which it shares with this process.
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("--no-such-option").exists()) << name;
    }
}

TEST_F (RenderToolTest, IrMeasureMarksWhatATapeEchoCannotHave)
{
    // Mode 01 is a tape echo without a spring; Mode 05 has one.
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { juce::File (EMBERHOLLOW_TOOLS_DIR).getChildFile ("emberhollow-irmeasure").getFullPathName(),
                                                    "Mode 01", "Mode 05" }));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    ASSERT_EQ (process.getExitCode(), 0u) << output;

    // A quantity that cannot be measured has to be printed as a dash and not as the result of a
    // failed calculation.
    EXPECT_FALSE (output.containsIgnoreCase ("nan")) << output;
    // chirp, click and spread, each in its column.
    EXPECT_TRUE (lineStarting (output, "17 ").contains ("      -      -      - ")) << output;
    // Type 22 is Mode 05, which has a spring, so none of its columns may hold a dash.
    EXPECT_FALSE (lineStarting (output, "22 ").contains (" - ")) << output;
    EXPECT_TRUE (output.contains ("-: a tape echo without a spring has no spring arrivals to measure")) << output;
}

TEST_F (RenderToolTest, InspectShowsWhatAHostSeesOnceItIsPrepared)
{
    // The tail is known once the rate is; the layouts are asked while the
    // plug-in is not prepared, as a host asks them.
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { juce::File (EMBERHOLLOW_TOOLS_DIR).getChildFile ("emberhollow-inspect").getFullPathName() }));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    ASSERT_EQ (process.getExitCode(), 0u) << output;

    // Cuts out the text between the label and the unit. If either the label or the number is
    // missing, getDoubleValue gives 0 and the next check fails.
    const auto tail = output.fromFirstOccurrenceOf ("Tail:", false, false).upToFirstOccurrenceOf ("s\n", false, false).trim();
    EXPECT_GT (tail.getDoubleValue(), 0.5) << output;
    for (const char* layout : { "2 in / 2 out: accepted", "1 in / 1 out: accepted", "1 in / 2 out: accepted", "4 in / 4 out: refused" })
        EXPECT_TRUE (output.contains (layout)) << layout << "\n" << output;
    // Parameters are numbered from 0 in this list, so Mix is the second. No setting was changed,
    // hence current and default agree.
    EXPECT_TRUE (output.contains ("[1] Mix  range 0 % .. 100 %  default 50 %  current 50 %  continuous")) << output;
    EXPECT_TRUE (output.contains ("[4] type  range 70's Spring .. Vintage Spring type 2  default 70's Spring  current 70's Spring  steps 38")) << output;
}

// ---------------------------------------------------------------------------
// --impulse: the user's own response, handed to the plug-in in a saved state.

namespace
{
// Clicks at the given seconds on each channel of a response of `seconds`.
juce::AudioBuffer<float> clicks (std::initializer_list<double> perChannel, double rate, double seconds)
{
    // The list has one entry per channel, so its size sets the channel count. The times must lie
    // before the end of the response, as setSample does not extend the buffer.
    juce::AudioBuffer<float> buffer (static_cast<int> (perChannel.size()), static_cast<int> (seconds * rate));
    buffer.clear();
    int channel = 0;
    for (const double at : perChannel)
        buffer.setSample (channel++, static_cast<int> (std::lround (at * rate)), 0.8f);
    return buffer;
}

// The position of the largest magnitude. Of equal peaks the first wins, since a later one must be
// greater to replace it, and a silent channel gives 0.
int loudestSample (const juce::AudioBuffer<float>& audio, int channel)
{
    int loudest = 0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (channel, i)) > std::abs (audio.getSample (channel, loudest)))
            loudest = i;
    return loudest;
}

// Turns one bit over, so the byte is sure to change while the block keeps its size.
void flipByte (juce::MemoryBlock& block, size_t at)
{
    block[at] = static_cast<char> (block[at] ^ 0x40);
}
} // namespace

TEST_F (RenderToolTest, ImpulseFileRendersWhatTheFileHolds)
{
    // The wet output of an impulse is the file: its clicks come out where the
    // file has them, a stereo file's channels each on their own side.
    struct Case
    {
        const char* name;
        double fileRate;
        // One time per channel; the size of the list is also the channel count of the file and of
        // the input.
        std::initializer_list<double> clickSeconds;
        juce::String describedAs;
    };
    // The files last 0.5 s. No --length is given, so it stays at 0.50, which stands for 2 s and is
    // more than they hold; the report then names the whole response.
    const Case cases[] = {
        { "mono.wav", 48000, { 0.1 }, "file \"mono.wav\" (0.50 s)" },
        { "stereo.flac", 44100, { 0.1, 0.2 }, "file \"stereo.flac\" (0.50 s)" },
        { "stereo.aiff", 96000, { 0.15, 0.05 }, "file \"stereo.aiff\" (0.50 s)" },
    };
    // The render runs at 48 kHz while the files have three different rates, so two of them need
    // conversion. A click at 0.1 s is sample 4410 in the 44.1 kHz file and has to come out at
    // sample 4800.
    constexpr double rate = 48000;

    for (const auto& c : cases)
    {
        write (c.name, clicks (c.clickSeconds, c.fileRate, 0.5), c.fileRate, 24);
        const int channels = static_cast<int> (c.clickSeconds.size());
        const auto run = runTool ({ "--impulse", path (c.name), "--mix", "1", "--quality", "high", "--tail", "0", "--bits", "32",
                                    write ("impulse.wav", impulse (channels, static_cast<int> (0.4 * rate)), rate), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.output;
        EXPECT_TRUE (lineStarting (run.output, "settings:").startsWith ("settings:  " + c.describedAs + ", length 0.50 (0.50 s, the whole response)"))
            << run.output;

        const auto output = readAudioFile (folder.getChildFile ("out.wav")).samples;
        int channel = 0;
        for (const double at : c.clickSeconds)
        {
            const int expected = static_cast<int> (std::lround (at * rate));
            const int loudest = loudestSample (output, channel);
            // One sample of play, because a click whose time falls between two samples after
            // conversion can peak on either.
            EXPECT_NEAR (loudest, expected, 1) << c.name << ", channel " << channel;
            const float peak = std::abs (output.getSample (channel, loudest));
            EXPECT_GT (peak, 0.01f) << c.name;
            // Nothing before the click but the rate converter's filter, which spans a few ms.
            EXPECT_LT (output.getMagnitude (channel, 0, expected - static_cast<int> (0.005 * rate)), 1.0e-4f * peak) << c.name << ", channel " << channel;
            ++channel;
        }
    }
}

TEST_F (RenderToolTest, BadImpulseFileIsRefusedWithItsMessageAndNoOutput)
{
    const auto in = write ("in.wav", leftBurst (2, 4410), 44100);
    const auto out = path ("out.wav");

    folder.getChildFile ("notes.wav").replaceWithText ("not audio at all\n");
    write ("empty.wav", juce::AudioBuffer<float> (1, 0), 44100, 16);
    juce::AudioBuffer<float> zeros (2, 4410);
    zeros.clear();
    write ("zeros.wav", zeros, 44100, 16);
    auto withNaN = clicks ({ 0.01 }, 44100, 0.1);
    // Only a file of floats can hold this value, which is why nan.wav is written with 32 bits.
    withNaN.setSample (0, 2000, std::numeric_limits<float>::quiet_NaN());
    write ("nan.wav", withNaN, 44100, 32);
    write ("three.wav", leftBurst (3, 4410), 44100, 16);
    write ("slow.wav", clicks ({ 0.01 }, 4000, 0.1), 4000, 16);
    // 8000 Hz is the lowest rate accepted, so the length is all that is wrong with this file, and
    // 61 s of audio stay small on disk.
    write ("long.wav", clicks ({ 0.01 }, 8000, 61.0), 8000, 16);
    write ("short.wav", clicks ({ 0.01 }, 44100, 2.0), 44100, 24);
    // Half of the file is gone, but the header still gives the 2.00 s that the message has to
    // name.
    keepStart (folder.getChildFile ("short.wav"), folder.getChildFile ("short.wav").getSize() / 2);
    write ("good.wav", clicks ({ 0.01 }, 44100, 0.1), 44100, 16);

    struct Case
    {
        const char* file;
        juce::String message;
    };
    const Case cases[] = {
        { "absent.wav", "no such file: absent.wav" },
        { "notes.wav", "cannot read notes.wav: not a WAV, AIFF or FLAC file" },
        { "empty.wav", "empty.wav holds no audio" },
        { "zeros.wav", "zeros.wav holds only silence" },
        { "nan.wav", "nan.wav holds samples that are not numbers (NaN or infinite)" },
        { "three.wav", "three.wav has 3 channels; the plug-in takes mono or stereo" },
        { "slow.wav", "slow.wav runs at 4.00 kHz; responses from 8 to 384 kHz load" },
        { "long.wav", "long.wav is 61.0 s long; responses up to 60.0 s load" },
        { "short.wav", "short.wav is cut short: its header promises 2.00 s of audio" },
    };

    const auto before = checksums (folder);

    for (const auto& c : cases)
    {
        // The run also asks for a saved state, so the checksums show that neither the state nor
        // the audio is written when the response is refused.
        const auto run = runTool ({ "--impulse", path (c.file), "--save-state", path ("s.state"), in, out });
        EXPECT_EQ (run.exitCode, 1) << c.file << ": " << run.output;
        EXPECT_TRUE (run.output.contains ("emberhollow-render: " + c.message)) << c.file << ": " << run.output;
        EXPECT_EQ (checksums (folder), before) << c.file << ": a file was left behind";
    }

    // A response and a type at once is a command-line error.
    const auto both = runTool ({ "--impulse", path ("good.wav"), "--type", "3", in, out });
    // The response file itself is good here, so the refusal can come only from the two options
    // together.
    EXPECT_EQ (both.exitCode, 2) << both.output;
    EXPECT_TRUE (both.output.contains ("--impulse and --type both choose the response")) << both.output;
    EXPECT_EQ (checksums (folder), before);
}

TEST_F (RenderToolTest, SavedStateKeepsTheImpulseFileAfterTheFileIsGone)
{
    const auto in = write ("in.wav", noise (2, 22050, 0.3f), 44100);
    auto response = clicks ({ 0.05, 0.12 }, 44100, 0.6);
    // Adds a burst to the left channel, samples 8000 to 11999 of 26460. The channels then differ
    // in more than their clicks, so swapped or merged ones would change the output.
    response.addFrom (0, 8000, leftBurst (1, 4000), 0, 0, 4000);
    write ("room.wav", response, 44100, 24);

    const auto first = runTool ({ "--impulse", path ("room.wav"), "--mix", "0.8", "--tail", "1", "--bits", "32",
                                  "--save-state", path ("s.state"), in, path ("a.wav") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    // From here on the audio of the response can come from nowhere but the saved state.
    ASSERT_TRUE (folder.getChildFile ("room.wav").deleteFile());

    const auto again = runTool ({ "--state", path ("s.state"), "--tail", "1", "--bits", "32", in, path ("b.wav") });
    ASSERT_EQ (again.exitCode, 0) << again.output;
    EXPECT_EQ (lineStarting (again.output, "settings:"), lineStarting (first.output, "settings:"));
    EXPECT_TRUE (lineStarting (again.output, "settings:").contains ("file \"room.wav\"")) << again.output;

    const auto a = readAudioFile (folder.getChildFile ("a.wav")).samples, b = readAudioFile (folder.getChildFile ("b.wav")).samples;
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_GT (a.getMagnitude (c, 0, a.getNumSamples()), 0.01f);
        EXPECT_EQ (largestDifference (a, b, c, a.getNumSamples()), 0.0f) << c;
    }

    // The plug-in's own block, the FLAC after its XML, as the host's component
    // state; then the same with the FLAC damaged, which the plug-in refuses whole.
    juce::MemoryBlock hostState;
    ASSERT_TRUE (folder.getChildFile ("s.state").loadFileAsData (hostState));
    // Takes the plug-in's own block out of the state as a host stores it. The tool accepts both
    // forms, and the two have to render alike.
    const auto component = vst3hoststate::componentStateOf (hostState);
    ASSERT_TRUE (component.has_value());
    ASSERT_TRUE (folder.getChildFile ("own.state").replaceWithData (component->getData(), component->getSize()));
    auto damaged = *component;
    // The tail begins where the XML ends, so 100 bytes further on lies within the FLAC data. The
    // settings stay readable and only the audio is damaged.
    flipByte (damaged, SavedStateBlock::tailOffset (damaged.getData()) + 100);
    ASSERT_TRUE (folder.getChildFile ("damaged.state").replaceWithData (damaged.getData(), damaged.getSize()));

    const auto own = runTool ({ "--state", path ("own.state"), "--tail", "1", "--bits", "32", in, path ("c.wav") });
    ASSERT_EQ (own.exitCode, 0) << own.output;
    const auto fromOwn = readAudioFile (folder.getChildFile ("c.wav")).samples;
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (largestDifference (a, fromOwn, c, a.getNumSamples()), 0.0f) << c;

    const auto before = checksums (folder);
    const auto refused = runTool ({ "--state", path ("damaged.state"), in, path ("d.wav") });
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    // The message can name room.wav although that file was deleted, because the name is kept in
    // the state along with the audio.
    EXPECT_TRUE (refused.output.contains ("the plug-in refuses the state: the impulse response it holds, \"room.wav\", is damaged or cut short"))
        << refused.output;
    EXPECT_EQ (checksums (folder), before);

    // A type given beside the state picks that built-in response, even the
    // type the state already names.
    const auto typed = runTool ({ "--state", path ("s.state"), "--type", "1", "--tail", "0", in, path ("e.wav") });
    ASSERT_EQ (typed.exitCode, 0) << typed.output;
    EXPECT_TRUE (lineStarting (typed.output, "settings:").startsWith ("settings:  type 1 \"70's Spring\"")) << typed.output;
}

namespace
{
// The level of audio at a frequency, from one transform term over all of it.
double levelAt (const float* samples, int count, double hertz, double rate)
{
    // Each sample is turned back by the phase that the frequency has at that point, so a part at
    // that frequency adds up while others largely cancel. The sum is not divided by count, so
    // levels compare only when they are taken over the same samples.
    std::complex<double> sum;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * std::polar (1.0, -juce::MathConstants<double>::twoPi * hertz * i / rate);
    return std::abs (sum);
}
} // namespace

TEST_F (RenderToolTest, QualityCutsAndDelaysTheWetAsTheHelpSays)
{
    // Through a response that is one click, the wet output is the rate
    // converters' own response: its level by frequency and its delay, which
    // --help and the README state for each quality.
    struct Case
    {
        double rate;
        const char* quality;
        // The expected delay in milliseconds, a frequency that must still pass with the level it
        // keeps at least, and one by which the level must have fallen below -20 dB.
        double delayMs, passHz, passDb, stopHz; // stopHz 0: no band edge below 20 kHz
    };
    const Case cases[] = {
        { 44100, "high", 0.0, 20000, -0.5, 0 }, { 44100, "mid", 0.6, 9000, -3, 11500 }, { 44100, "low", 1.2, 4500, -3, 6000 },
        { 48000, "high", 0.0, 20000, -0.5, 0 }, { 48000, "mid", 0.6, 10500, -3, 12750 }, { 48000, "low", 1.2, 5000, -3, 6500 },
        { 96000, "high", 0.1, 20000, -3, 0 }, // through the host-rate converter
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.rate) + " Hz, " + c.quality;
        SCOPED_TRACE (what);
        // The click lies 10 ms into the response, 441 samples at 44.1 kHz, which leaves room for
        // the part of a converter's filter that comes before its peak.
        const int clickAt = static_cast<int> (0.01 * c.rate);
        juce::AudioBuffer<float> click (1, static_cast<int> (0.5 * c.rate));
        click.clear();
        click.setSample (0, clickAt, 0.5f);
        write ("click.wav", click, c.rate, 24);

        const auto run = runTool ({ "--impulse", path ("click.wav"), "--mix", "1", "--quality", c.quality, "--tail", "0", "--bits", "32",
                                    write ("impulse.wav", impulse (1, static_cast<int> (0.1 * c.rate)), c.rate), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto output = readAudioFile (folder.getChildFile ("out.wav")).samples;
        const int peak = loudestSample (output, 0);
        // The input's impulse is at sample 0, so without delay the peak would be at clickAt. For
        // Mid at 44.1 kHz, 0.6 ms is about 26 samples, and the tolerance of 0.15 ms about 7.
        EXPECT_NEAR ((peak - clickAt) * 1000.0 / c.rate, c.delayMs, 0.15) << what;

        // A stretch of up to 2000 samples around the peak. The click comes at 960 samples at the
        // most, so jmax holds the start at 0 when the peak is less than 1000 samples in.
        const int start = juce::jmax (0, peak - 1000), count = juce::jmin (2000, output.getNumSamples() - start);
        const auto* samples = output.getReadPointer (0, start);
        // Levels are taken relative to 1 kHz, which all the qualities let through. The height of
        // the click and the gain of the wet path then cancel out.
        const double reference = levelAt (samples, count, 1000.0, c.rate);
        const auto decibelsAt = [&] (double hertz) { return juce::Decibels::gainToDecibels (levelAt (samples, count, hertz, c.rate) / reference); };
        EXPECT_GT (decibelsAt (c.passHz), c.passDb) << what;
        if (c.stopHz > 0)
        {
            EXPECT_LT (decibelsAt (c.stopHz), -20.0) << what;
        }
    }
}
