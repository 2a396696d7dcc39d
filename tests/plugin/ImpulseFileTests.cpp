/*
 * Checks how the reverb takes a user's own impulse response, from reading the file to carrying it
 * in the saved state. Tests write small sound files into a scratch folder, load them through the
 * processor and wait for the result, then compare the view shown to users, the number of stage
 * builds, the state bytes or an offline render. A load has to be waited for before its view means
 * anything, and a build is counted only once the next block has run. Refusals are tested by noting
 * state and sound beforehand and demanding them unchanged afterwards.
 */
#include "ProcessorFixture.h"

#include <cstring>

#include "testsupport/BlockRendering.h"
#include "testsupport/ResponseFiles.h"

namespace
{
using responsefiles::Channels;

class ImpulseFileTest : public ProcessorTest
{
protected:
    responsefiles::ScratchFolder scratch;

    juce::File goodFile (const juce::String& name = "plate.wav", int channels = 2, double seconds = 0.5)
    {
        return responsefiles::write (scratch / name, responsefiles::decayingNoise (channels, static_cast<int> (seconds * 48000), 48000, 0.3, 3), 48000);
    }

    // Loads a file and waits until it is in place or refused.
    ImpulseFileSlot::View load (EmberHollowReverbAudioProcessor& p, const juce::File& file)
    {
        // The wait between request and view matters: without it the view could still describe the
        // previous file, and a test would judge the wrong result.
        p.loadImpulseFile (file);
        p.waitForImpulseFile();
        return p.getImpulseFileView();
    }

    juce::MemoryBlock stateOf (EmberHollowReverbAudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }

    // The wet output of an impulse and a burst of noise, rendered offline.
    static Channels renderOf (EmberHollowReverbAudioProcessor& p)
    {
        // Switches to offline mode before preparing, and leaves the processor that way. Two
        // renders can be compared sample for sample because both go through the same preparation,
        // input and block sizes. One size, 1024, is twice the 512 announced to prepareToPlay.
        p.setNonRealtime (true);
        p.setPlayConfigDetails (2, 2, 48000, 512);
        p.prepareToPlay (48000, 512);
        Channels input (2, std::vector<float> (24000, 0.0f));
        input[0][0] = input[1][0] = 1.0f;
        // Squaring the index modulo 977 scatters the sine's phase, which gives a noise-like burst
        // without a random generator: at i = 12000 the remainder is 947. The largest square, 12999
        // * 12999, still fits a 32-bit int.
        for (int i = 12000; i < 13000; ++i)
            input[0][static_cast<size_t> (i)] = input[1][static_cast<size_t> (i)] = 0.25f * std::sin (0.37f * static_cast<float> (i * i % 977));
        return blockrendering::renderInBlocks (p, input, { 512, 31, 1024 });
    }
};

// A file's problems, each written the way it reaches users.
struct BadFile
{
    const char* name;
    // Receives the path inside the scratch folder and returns the file to load. It need not create
    // a sound file: one entry leaves the path missing and another makes a folder there.
    std::function<juce::File (ImpulseFileTest&, const juce::File&)> make;
    // Only a fragment of the message. The test looks for it and for the file's name separately, so
    // the wording around them may change.
    const char* message;
};

juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.replaceWithText (text);
    return file;
}

juce::File withOneSample (ImpulseFileTest&, const juce::File& file, float value)
{
    // A short, otherwise ordinary mono response of 0.1 s, so the one sample replaced below is the
    // only reason to refuse it. It is written with 32 bits because integer samples could not hold
    // NaN or infinity.
    auto samples = responsefiles::decayingNoise (1, 4800, 48000, 0.05, 5);
    samples[0][100] = value;
    return responsefiles::write (file, samples, 48000, 32);
}

juce::File cutShort (const juce::File& file)
{
    // Keeps the first half of the bytes. The WAV header at the start survives and still declares
    // the full length, so the file opens but has fewer samples than it promises.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    return file;
}

juce::File withFlippedByte (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // XOR with a non-zero mask is certain to change the byte, whatever it was, and the file keeps
    // its size. The damage therefore sits in the middle of the data and not in its length.
    static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x5a;
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// Each entry should break one rule only, so that its message is the one reported. The numbers in
// the messages follow from the arguments: 61 * 8000 samples at 8000 Hz last 61.0 s, and a rate of
// 4000 reads as 4.00 kHz. A sample of 2.0e6 lies about 126 dB above a full scale of 1.0, past the
// 120 dB limit.
const BadFile badFiles[] = {
    { "notes.txt", [] (ImpulseFileTest&, const juce::File& f) { return writeText (f, "not a sound"); }, "not a WAV, AIFF or FLAC" },
    { "empty.wav", [] (ImpulseFileTest&, const juce::File& f) { return responsefiles::write (f, Channels (1), 48000); }, "holds no audio" },
    { "silence.wav", [] (ImpulseFileTest&, const juce::File& f) { return responsefiles::write (f, Channels (2, std::vector<float> (9600)), 48000); }, "holds only silence" },
    { "nan.wav", [] (ImpulseFileTest& t, const juce::File& f) { return withOneSample (t, f, std::nanf ("")); }, "not numbers" },
    { "infinite.wav", [] (ImpulseFileTest& t, const juce::File& f) { return withOneSample (t, f, HUGE_VALF); }, "not numbers" },
    { "three.wav", [] (ImpulseFileTest&, const juce::File& f) { return responsefiles::write (f, responsefiles::decayingNoise (3, 4800, 48000, 0.1, 1), 48000); }, "has 3 channels" },
    { "low.wav", [] (ImpulseFileTest&, const juce::File& f) { return responsefiles::write (f, responsefiles::decayingNoise (1, 4000, 4000, 0.1, 1), 4000); }, "runs at 4.00 kHz" },
    { "high.wav", [] (ImpulseFileTest&, const juce::File& f) { return responsefiles::write (f, responsefiles::decayingNoise (1, 4000, 400000, 0.01, 1), 400000); }, "runs at 400.0 kHz" },
    { "long.wav", [] (ImpulseFileTest&, const juce::File& f) { return responsefiles::write (f, responsefiles::decayingNoise (1, 61 * 8000, 8000, 30.0, 1), 8000, 16); }, "is 61.0 s long" },
    { "loud.wav", [] (ImpulseFileTest&, const juce::File& f) { return responsefiles::write (f, Channels { std::vector<float> (64, 2.0e6f) }, 48000, 32); }, "more than 120 dB above full scale" },
    { "cut.wav", [] (ImpulseFileTest&, const juce::File& f) { return cutShort (responsefiles::write (f, responsefiles::decayingNoise (2, 48000, 48000, 0.3, 2), 48000)); }, "is cut short" },
    { "damaged.flac", [] (ImpulseFileTest&, const juce::File& f) { return withFlippedByte (responsefiles::write (f, responsefiles::decayingNoise (2, 48000, 48000, 0.3, 2), 48000)); }, "damaged FLAC" },
    { "missing.wav", [] (ImpulseFileTest&, const juce::File& f) { return f; }, "no such file" },
    { "folder.wav", [] (ImpulseFileTest&, const juce::File& f) { f.createDirectory(); return f; }, "is a folder" },
};
} // namespace

// Every bad file is refused with a message that names it and says what is
// wrong, and the response in use stays: the file loaded before, its stage, its sound.
TEST_F (ImpulseFileTest, BadFilesAreRefusedAndTheResponseInUseStays)
{
    prepareAndStart (48000);
    ASSERT_TRUE (load (*processor, goodFile()).fileInUse);
    // Lets the build for plate.wav happen now. Left pending, it would be counted in the loop
    // below, where a refused file must cause no build.
    buildsAfterNextBlock();
    const auto before = status();
    ASSERT_NE (before.settings.file, nullptr);

    for (const auto& bad : badFiles)
    {
        SCOPED_TRACE (bad.name);
        const auto view = load (*processor, bad.make (*this, scratch / bad.name));

        EXPECT_TRUE (view.messageIsProblem);
        EXPECT_TRUE (view.message.contains (bad.name)) << view.message;
        EXPECT_TRUE (view.message.contains (bad.message)) << view.message;
        EXPECT_EQ (view.fileName, "plate.wav");
        EXPECT_TRUE (view.fileInUse);

        EXPECT_EQ (buildsAfterNextBlock(), 0);
        // Compared with the file noted before the loop, so a refusal that dropped the response and
        // loaded it again would not count as leaving it alone.
        EXPECT_EQ (status().settings.file, before.settings.file);
    }
}

// A 16-bit AIFF, a 24-bit FLAC, a float WAV: each loads and says how much of it the reverb uses.
TEST_F (ImpulseFileTest, LoadsEachFormatAndSaysHowMuchIsUsed)
{
    // Only the 7.3 s file passes the 4 s limit, so only its message says how much is used. Here
    // the whole message has to match, unlike the fragments for bad files.
    const struct { const char* name; int bits; double seconds; const char* message; } cases[] = {
        { "short.aiff", 16, 1.5, "Loaded short.aiff" },
        { "long.flac", 24, 7.3, "Loaded long.flac: uses the first 4.0 s of 7.3 s" },
        { "float.wav", 32, 0.2, "Loaded float.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = responsefiles::write (scratch / c.name, responsefiles::decayingNoise (2, static_cast<int> (c.seconds * 44100), 44100, 2.0, 9), 44100, c.bits);
        const auto view = load (*processor, file);
        EXPECT_FALSE (view.messageIsProblem);
        EXPECT_EQ (view.message, c.message);
        EXPECT_EQ (view.fileName, c.name);
        // Casting seconds * 44100 to an integer can lose a sample, about 0.00002 s, which the
        // tolerance of a millisecond absorbs.
        EXPECT_NEAR (view.fileSeconds, c.seconds, 1e-3);
        EXPECT_NEAR (view.usedSeconds, std::min (c.seconds, 4.0), 1e-3);
    }
}

// A change of "type" picks the built-in response and keeps the file, which
// can be picked again; removing it forgets it.
TEST_F (ImpulseFileTest, TypeChangeKeepsTheFileForLater)
{
    prepareAndStart (48000);
    load (*processor, goodFile());
    buildsAfterNextBlock();
    set (ReverbParameter::type, 7.0f);
    EXPECT_EQ (buildsAfterNextBlock(), 1);
    // Two places are checked because they answer different questions: the stage settings say what
    // is sounding, here no file, while the view still remembers the file's name.
    EXPECT_EQ (status().settings.file, nullptr);
    EXPECT_EQ (status().settings.type, 7);
    EXPECT_FALSE (processor->getImpulseFileView().fileInUse);
    EXPECT_EQ (processor->getImpulseFileView().fileName, "plate.wav");

    // Automation that leaves "type" where it is does not take the file away.
    processor->useImpulseFile();
    EXPECT_EQ (buildsAfterNextBlock(), 1);
    // The parameter already stands at 7, so this writes the same value again. It must neither
    // build a stage nor switch from the file back to the built-in response.
    set (ReverbParameter::type, 7.0f);
    EXPECT_EQ (buildsAfterNextBlock(), 0);
    EXPECT_NE (status().settings.file, nullptr);

    processor->removeImpulseFile();
    EXPECT_EQ (buildsAfterNextBlock(), 1);
    EXPECT_EQ (status().settings.file, nullptr);
    EXPECT_TRUE (processor->getImpulseFileView().fileName.isEmpty());
}

// The saved state carries the file's samples: a new instance on a machine
// without the file sounds exactly the same, and knows whether it was in use.
TEST_F (ImpulseFileTest, SavedStateCarriesTheFile)
{
    const auto file = goodFile ("room.flac", 2, 2.0);
    load (*processor, file);
    // State and sound are both taken while the file is in use and still on disk. After the
    // deletion below, a restored instance can get the samples only from the state.
    const auto state = stateOf (*processor);
    const auto original = renderOf (*processor);
    ASSERT_TRUE (file.deleteFile());

    // The order counts: the second pass changes the type on the original processor, which puts its
    // file out of use. The first pass relies on the state saved before that.
    for (const bool inUse : { true, false })
    {
        SCOPED_TRACE (inUse ? "in use" : "loaded, not in use");
        auto restored = std::make_unique<EmberHollowReverbAudioProcessor>();
        if (! inUse)
            set (ReverbParameter::type, 3.0f); // on the original: the file stays in its state
        const auto saved = inUse ? state : stateOf (*processor);
        restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

        const auto view = restored->getImpulseFileView();
        EXPECT_EQ (view.fileName, "room.flac");
        EXPECT_EQ (view.fileInUse, inUse);
        EXPECT_NEAR (view.fileSeconds, 2.0, 1e-6);
        // The reference sound was rendered with the file in use, so it says nothing about the pass
        // in which a built-in type is chosen.
        if (inUse)
        {
            EXPECT_EQ (renderOf (*restored), original);
        }
        EXPECT_EQ (stateOf (*restored), saved) << "saving again gives the same bytes";
    }
}

// The worst case the state must hold, 4 s of full-scale stereo noise at 48
// kHz, adds at most 1.5 MB; a longer file adds no more.
TEST_F (ImpulseFileTest, StateGrowsByAtMostOneAndAHalfMegabytes)
{
    const auto bare = stateOf (*processor).getSize();
    std::mt19937 random (1);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    // Random noise hardly compresses, so FLAC cannot hide the cost. Four seconds in stereo at 48
    // kHz are 384000 samples, or 1152000 bytes at 24 bits, which leaves room below the limit for
    // coding overhead and text. The two extra seconds must not be stored.
    Channels noise (2, std::vector<float> (static_cast<size_t> (6 * 48000)));
    for (auto& channel : noise)
        for (auto& v : channel)
            v = uniform (random);

    ASSERT_TRUE (load (*processor, responsefiles::write (scratch / "noise.wav", noise, 48000, 24)).fileInUse);
    // Both sizes are unsigned, so a state that shrank would wrap round to a huge number and fail
    // the limit instead of passing it.
    const auto grown = stateOf (*processor).getSize() - bare;
    std::cout << "state with 6 s of stereo noise at 48 kHz: +" << grown << " bytes\n";
    EXPECT_LE (grown, 1500000u);
}

// A state from before files existed sounds as it always did, also in an
// instance that has a file in use: the file goes.
TEST_F (ImpulseFileTest, OldStatesLoadAsBefore)
{
    set (ReverbParameter::type, 12.0f);
    const auto old = stateOf (*processor);
    // JUCE's binary XML has eight bytes before the text and a zero byte after it, hence the 8 and
    // the 9. The check proves that a state saved without a file has no trace of one, so it can
    // stand for an old state.
    ASSERT_FALSE (juce::String::fromUTF8 (static_cast<const char*> (old.getData()) + 8, static_cast<int> (old.getSize()) - 9).contains ("IMPULSEFILE"));

    auto fresh = std::make_unique<EmberHollowReverbAudioProcessor>();
    fresh->setStateInformation (old.getData(), static_cast<int> (old.getSize()));
    auto withFile = std::make_unique<EmberHollowReverbAudioProcessor>();
    load (*withFile, goodFile());
    withFile->setStateInformation (old.getData(), static_cast<int> (old.getSize()));

    EXPECT_TRUE (withFile->getImpulseFileView().fileName.isEmpty());
    EXPECT_EQ (renderOf (*withFile), renderOf (*fresh));
    EXPECT_EQ (withFile->currentStageSettings().type, 12);
}

// A state whose embedded response is damaged is refused whole: the instance
// keeps its settings, its file and its sound.
TEST_F (ImpulseFileTest, DamagedEmbeddedResponseChangesNothing)
{
    load (*processor, goodFile ("other.wav", 1, 0.3));
    // Makes the state differ from the target's in a parameter as well as in its file, so a state
    // applied halfway would show.
    set (ReverbParameter::mix, 0.3f);
    const auto good = stateOf (*processor);
    // The text's length is read from the four bytes at offset 4, because the FLAC data follows the
    // XML and the block's total size no longer gives it. With 1000 bytes of text the FLAC would
    // start at 8 + 1000 + 1 = 1009.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8,
                                              static_cast<int> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (good.getData()) + 4)));
    const auto xmlEnd = 8 + static_cast<size_t> (text.getNumBytesAsUTF8()) + 1;

    // The same state with its XML text replaced (the FLAC after it kept).
    const auto withText = [&] (const juce::String& changed)
    {
        // Rebuilds the layout read above and writes the length anew for the changed text.
        // Otherwise the container itself would be broken, and the test would never reach the check
        // of the altered attribute. The zero byte is written separately because streaming a String
        // adds no terminator.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (changed.getNumBytesAsUTF8()));
        out << changed;
        out.writeByte (0);
        out.write (static_cast<const char*> (good.getData()) + xmlEnd, good.getSize() - xmlEnd);
        return out.getMemoryBlock();
    };
    const auto attribute = [&] (const juce::String& name) { return text.fromFirstOccurrenceOf (name + "=\"", false, false).upToFirstOccurrenceOf ("\"", false, false); };
    // Works on plain text, replacing the attribute together with its present value. If the
    // attribute were not there, the text would stay as it was, and the comparison with the good
    // state in the loop below would stop the test.
    const auto replaced = [&] (const juce::String& name, const juce::String& value) { return withText (text.replace (name + "=\"" + attribute (name) + "\"", name + "=\"" + value + "\"")); };

    auto flipped = good;
    static_cast<char*> (flipped.getData())[xmlEnd + (good.getSize() - xmlEnd) / 2] ^= 0x10;
    juce::MemoryBlock cut (good.getData(), good.getSize() - 100);
    auto longer = good;
    longer.append ("x", 1);

    // Most entries contradict the FLAC data or make one attribute unusable, while the rest damage
    // the bytes themselves. Adding a "0" to the sample count multiplies it by ten, more than the
    // data can supply.
    const struct { const char* name; juce::MemoryBlock state; } damaged[] = {
        { "a byte of the FLAC flipped", flipped },
        { "the FLAC cut short", cut },
        { "a byte too many", longer },
        { "a wrong byte count", replaced ("bytes", "12") },
        { "a wrong checksum", replaced ("md5", "00000000000000000000000000000000") },
        { "three channels", replaced ("channels", "3") },
        { "more samples than the FLAC holds", replaced ("samples", attribute ("samples") + "0") },
        { "a rate of 0", replaced ("rate", "0") },
        { "no name", replaced ("name", "") },
        { "a peak that is not a number", replaced ("peak", "nan") },
    };

    auto target = std::make_unique<EmberHollowReverbAudioProcessor>();
    load (*target, goodFile ("kept.wav"));
    const auto before = stateOf (*target);
    const auto sound = renderOf (*target);

    for (const auto& d : damaged)
    {
        SCOPED_TRACE (d.name);
        ASSERT_NE (d.state, good);
        target->setStateInformation (d.state.getData(), static_cast<int> (d.state.getSize()));
        // Compared after each damaged state, so the trace names the one that got through. The
        // render, which is slower, is compared once after the loop.
        EXPECT_EQ (stateOf (*target), before);
    }

    EXPECT_EQ (target->getImpulseFileView().fileName, "kept.wav");
    EXPECT_EQ (renderOf (*target), sound);

    // The undamaged state does load.
    target->setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    // Shows that the refusals above come from the damage, and not from a state this instance would
    // never accept.
    EXPECT_EQ (target->getImpulseFileView().fileName, "other.wav");
}
