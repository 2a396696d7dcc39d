// The user's own impulse response as a host gives it to the module: inside a
// saved state (the plug-in's settings as XML, then the file's FLAC), written
// by the plug-in's own reader and state writer.
#include "AudioFileWriter.h"
#include "HostedFixture.h"
#include "state/ImpulseFileReader.h"
#include "state/SavedStateBlock.h"
#include "testsupport/BlockRendering.h"
#include "testsupport/ParameterAccess.h"
#include "analysis/TestSignals.h"

#include <cmath>
#include <functional>

namespace
{
constexpr double rate = 48000.0;
// The bypass and mid-stream checks turn times into call numbers by dividing by this, so their
// switches fall on multiples of 512 samples.
constexpr int block = 512;

using Signal = blockrendering::Channels;

// A response with clicks where the tests look for them (left at 60 ms, right
// at 130 ms) and a decaying noise tail, as the plug-in reads it from a file.
EmbeddedImpulse readResponse (const juce::File& folder, int channels, double fileRate)
{
    juce::AudioBuffer<float> samples (channels, static_cast<int> (0.5 * fileRate));
    samples.clear();
    // Seeding with the channel count makes the response repeatable: the same arguments give the
    // same samples on every run. The generator runs on from one channel to the next, so the two
    // tails of a stereo file differ.
    juce::Random random (channels);
    for (int c = 0; c < channels; ++c)
    {
        samples.setSample (c, static_cast<int> ((c == 0 ? 0.06 : 0.13) * fileRate), 0.9f);
        // The tail begins after both clicks and stays far below them. At 0.15 s the envelope is
        // exp (-1.5), about 0.22, so the noise is at most about 0.022 against a click of 0.9, and
        // a search for the loudest sample finds the click.
        for (int i = static_cast<int> (0.15 * fileRate); i < samples.getNumSamples(); ++i)
            samples.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f) * std::exp (-static_cast<float> (i) / static_cast<float> (0.1 * fileRate)));
    }

    // The name depends on the channel count alone, so two responses with the same count in one
    // folder would share a path. The tests that read two use one mono and one stereo.
    const auto file = folder.getChildFile ("response-" + juce::String (channels) + ".wav");
    EXPECT_TRUE (writeAudioFile (file, samples, fileRate, 24));
    auto read = ImpulseFileReader::read (file);
    EXPECT_TRUE (read.impulse.has_value()) << read.problem;
    // A function that returns a value cannot use ASSERT, so a failed read is recorded by the
    // EXPECT above and the test goes on with an empty response.
    return read.impulse ? std::move (*read.impulse) : EmbeddedImpulse();
}

// The plug-in's own block: these settings (0..1 values by id) and the file, in use.
juce::MemoryBlock stateHolding (const EmbeddedImpulse* file, const std::map<ReverbParameter, double>& settings)
{
    // Only the settings passed in become attributes; a parameter left out of the map is absent
    // from the XML.
    juce::XmlElement xml (SavedStateBlock::settingsTag);
    for (const auto& [parameter, value] : settings)
        xml.setAttribute (juce::Identifier (declarationOf (parameter).id), value);
    // A null file gives a state that holds settings alone, which is how the old-state test builds
    // its input.
    return SavedStateBlock::write (std::move (xml), file, true);
}

// An impulse on both channels, then noise from 0.3 s on.
Signal impulseThenNoise()
{
    auto signal = testsignals::noiseChannels (2, static_cast<int> (0.6 * rate), 21, 0.4f);
    for (auto& channel : signal)
    {
        // The silence after the impulse leaves the response bare for 14400 samples, so its clicks
        // can be located before the noise starts. The noise then exercises the reverb with a dense
        // signal.
        std::fill (channel.begin(), channel.begin() + static_cast<std::ptrdiff_t> (0.3 * rate), 0.0f);
        channel[0] = 1.0f;
    }
    return signal;
}

using blockrendering::largestDifference;
using blockrendering::peak;

// Returns the index of the largest magnitude in the first end samples; the earliest wins a tie,
// and end must not exceed the size of x.
size_t loudestBefore (const std::vector<float>& x, size_t end)
{
    size_t loudest = 0;
    for (size_t i = 0; i < end; ++i)
        if (std::abs (x[i]) > std::abs (x[loudest]))
            loudest = i;
    return loudest;
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) { return a == b; }
} // namespace

// Gives each test its own folder for response files and the steps a host takes: restore a state,
// prepare, then render. Tests that restore a second state call prepare again before they render.
class HostedImpulseFileTest : public HostedPluginTest
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // The block given to the module as a host gives a project's state.
    static void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginBlock)
    {
        const auto hostState = hostStateWithComponent (pluginBlock);
        plugin.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    }

    // A stereo instance that opened a project with this state, ready to play.
    static std::unique_ptr<juce::AudioPluginInstance> opened (const juce::MemoryBlock& pluginBlock, int maximumBlock = block)
    {
        auto plugin = load (rate, maximumBlock);
        if (plugin == nullptr)
            return nullptr;
        // The state goes in before prepare, so the file and settings are already there when
        // playback is set up. A null result means the module did not load, and callers assert on
        // it.
        restore (*plugin, pluginBlock);
        prepare (*plugin, maximumBlock);
        return plugin;
    }

    static void prepare (juce::AudioPluginInstance& plugin, int maximumBlock = block)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (plugin.setBusesLayout (layout));
        // Some tests prepare an instance that opened() has already prepared, after giving it
        // another state. Releasing first ends that earlier setup, so prepareToPlay starts again
        // with the state now held.
        plugin.releaseResources();
        // Offline, as a host bounces: each build is in place before the next block.
        plugin.setNonRealtime (true);
        plugin.setRateAndBufferSizeDetails (rate, maximumBlock);
        plugin.prepareToPlay (rate, maximumBlock);
    }

    // beforeCall receives the index of the process call about to run. With a single block size,
    // index times size is the stream position, which is how the checks below place a bypass switch
    // or a save.
    static Signal render (juce::AudioPluginInstance& plugin, const Signal& input, const std::vector<int>& sizes = { block },
                          const std::function<void (int)>& beforeCall = {})
    {
        return blockrendering::renderInBlocks (plugin, input, sizes, 0, beforeCall);
    }

    // This only picks an unused name; SetUp creates the folder. GoogleTest builds a new fixture
    // object for each test, so the name is chosen afresh each time.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("emberhollow-hosted-file", "");
};

TEST_F (HostedImpulseFileTest, AStateWithAFileRestoresIntoANewInstanceWithTheSameSound)
{
    // Fully wet, so the dry impulse at sample 0 cannot be the loudest sample and hide the file's
    // click.
    const std::map<ReverbParameter, double> wet = { { ReverbParameter::mix, 1.0 }, { ReverbParameter::quality, 1.0 } };
    const auto input = impulseThenNoise();

    // Neither file rate is the host's 48 kHz, so the clicks land at the right time only if the
    // response is converted to the host's rate.
    for (const auto& [channels, fileRate] : { std::pair { 1, 44100.0 }, std::pair { 2, 96000.0 } })
    {
        SCOPED_TRACE (juce::String (channels) + " channels at " + juce::String (fileRate) + " Hz");
        const auto file = readResponse (folder, channels, fileRate);
        auto first = opened (stateHolding (&file, wet));
        ASSERT_NE (first, nullptr);
        const auto output = render (*first, input);

        // The file is what is heard: each side's click where the file has it
        // (a mono file gives both sides the mean).
        for (size_t c = 0; c < 2; ++c)
        {
            const double click = channels == 1 || c == 0 ? 0.06 : 0.13;
            // The expected positions are 0.06 * 48000 = 2880 and 0.13 * 48000 = 6240. One sample
            // of tolerance allows for rounding in the rate conversion, and the search stops at
            // 14400, where the input noise begins.
            EXPECT_NEAR (static_cast<double> (loudestBefore (output[c], static_cast<size_t> (0.3 * rate))), click * rate, 1.0) << "channel " << c;
        }

        // A project saved and opened again, the file long gone: the same state, the same sound.
        const auto saved = saveState (*first);
        auto second = load (rate, block);
        ASSERT_NE (second, nullptr);
        // The saved block is already in the host's format, so it goes in directly; restore() would
        // wrap it a second time.
        second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_TRUE (sameBytes (componentState (saveState (*second)), componentState (saved)));
        prepare (*second);
        const auto again = render (*second, input);
        // Two silent renders would also be equal, so the output must be audible for the comparison
        // below to mean anything.
        EXPECT_GT (peak (output), 0.05);
        EXPECT_EQ (largestDifference (output, again), 0.0);
    }
}

TEST_F (HostedImpulseFileTest, ADamagedFileInAStateChangesNothing)
{
    const auto kept = readResponse (folder, 1, 48000.0);
    const auto other = readResponse (folder, 2, 44100.0);
    const auto keptState = stateHolding (&kept, { { ReverbParameter::mix, 0.7 } });
    const auto input = impulseThenNoise();

    auto reference = opened (keptState);
    ASSERT_NE (reference, nullptr);
    const auto referenceOutput = render (*reference, input);
    // The reference is what the plug-in itself writes after opening keptState, not keptState,
    // which names a single setting and need not match byte for byte.
    const auto referenceState = componentState (saveState (*reference));

    // Another file and other settings, then damaged three ways.
    const auto good = stateHolding (&other, { { ReverbParameter::mix, 0.3 }, { ReverbParameter::type, 0.5 } });
    const auto flacStart = SavedStateBlock::tailOffset (good.getData());
    // Rewrites only the byte count in the XML and appends the original FLAC unchanged, so the
    // count is the one thing that disagrees with the data.
    const auto withBytes = [&good, flacStart] (int bytes)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (good.getData(), static_cast<int> (good.getSize()));
        xml->getChildByName (SavedStateBlock::fileTag)->setAttribute ("bytes", bytes);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        state.append (juce::addBytesToPointer (good.getData(), flacStart), good.getSize() - flacStart);
        return state;
    };

    auto flipped = good;
    // Toggles a single bit 200 bytes into the FLAC; the size and the XML stay as they were, so
    // only the content of the audio data can give the damage away.
    flipped[flacStart + 200] = static_cast<char> (flipped[flacStart + 200] ^ 0x10);
    auto cut = good;
    // Drops the last 700 bytes while the XML still states the full count.
    cut.setSize (good.getSize() - 700);
    const auto flacSize = static_cast<int> (good.getSize() - flacStart);

    const std::pair<const char*, juce::MemoryBlock> damaged[] = {
        { "a byte flipped in the FLAC", flipped },
        { "cut short", cut },
        { "a bytes count one too many", withBytes (flacSize + 1) },
        { "a bytes count one too few", withBytes (flacSize - 1) },
    };

    for (const auto& [what, state] : damaged)
    {
        auto plugin = opened (keptState);
        ASSERT_NE (plugin, nullptr);
        // The damaged state arrives on top of a working one. Both the state saved afterwards and
        // the sound must still be those of keptState, so neither the other file nor its mix and
        // type may be taken over in part.
        restore (*plugin, state);
        EXPECT_TRUE (sameBytes (componentState (saveState (*plugin)), referenceState)) << what;
        prepare (*plugin);
        EXPECT_EQ (largestDifference (render (*plugin, input), referenceOutput), 0.0) << what;
    }

    // The same state undamaged does change both, so the checks above can fail.
    auto plugin = opened (keptState);
    ASSERT_NE (plugin, nullptr);
    restore (*plugin, good);
    EXPECT_FALSE (sameBytes (componentState (saveState (*plugin)), referenceState));
    prepare (*plugin);
    EXPECT_GT (largestDifference (render (*plugin, input), referenceOutput), 0.01);
}

TEST_F (HostedImpulseFileTest, AnOldStateWithoutAFileGivesTheBuiltInSoundAsBefore)
{
    const auto file = readResponse (folder, 2, 48000.0);
    const std::map<ReverbParameter, double> settings = { { ReverbParameter::mix, 1.0 }, { ReverbParameter::type, parameteraccess::normalised (ReverbParameter::type, 16) } };
    const auto oldState = stateHolding (nullptr, settings);
    const auto input = impulseThenNoise();

    // This instance starts with a file and another mix, so the old state has to replace both to
    // match the fresh instance that never had a file.
    auto withFile = opened (stateHolding (&file, { { ReverbParameter::mix, 0.4 } }));
    ASSERT_NE (withFile, nullptr);
    restore (*withFile, oldState);
    prepare (*withFile);
    const auto output = render (*withFile, input);

    auto fresh = opened (oldState);
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (sameBytes (componentState (saveState (*withFile)), componentState (saveState (*fresh))));
    EXPECT_FALSE (componentState (saveState (*withFile)).toString().contains (SavedStateBlock::fileTag.toString())) << "the file is gone";
    EXPECT_GT (peak (output), 0.05);
    EXPECT_EQ (largestDifference (output, render (*fresh, input)), 0.0);
}

// What Steinberg's validator and pluginval put a plug-in through, with a file
// in use: any cut of the stream into blocks (odd sizes, single samples,
// empty calls), the host's bypass, and a state round trip mid-stream.
TEST_F (HostedImpulseFileTest, HostChecksPassWithAFileInUse)
{
    const auto file = readResponse (folder, 2, 44100.0);
    const auto state = stateHolding (&file, { { ReverbParameter::mix, 1.0 }, { ReverbParameter::quality, 0.5 } });
    const auto input = impulseThenNoise();
    auto steadyPlugin = opened (state);
    ASSERT_NE (steadyPlugin, nullptr);
    // The undisturbed render in full blocks that every check is measured against; its peak also
    // scales the tolerances.
    const auto steady = render (*steadyPlugin, input);
    ASSERT_GT (peak (steady), 0.05);

    struct Check
    {
        const char* name;
        std::function<void (juce::AudioPluginInstance&)> run;
    };

    const auto sameAsSteady = [&] (const std::vector<int>& sizes)
    {
        // sizes is copied because the vector it refers to is a temporary, gone before the loop
        // below runs the check. The other captures are locals that outlive it.
        return [&, sizes] (juce::AudioPluginInstance& plugin)
        { EXPECT_LE (largestDifference (render (plugin, input, sizes), steady), 1.0e-6 * peak (steady)); };
    };

    const Check checks[] = {
        { "single samples", sameAsSteady ({ 1 }) },
        { "a size that changes every call, empty calls too", sameAsSteady ({ 64, 17, 256, 1, 100, 511, 0, 512 }) },
        { "odd sizes", sameAsSteady ({ 7, 333, 129, 13, 401 }) },
        { "the host's bypass: the dry signal, then the file's sound again",
          [&] (juce::AudioPluginInstance& plugin)
          {
              auto* bypass = plugin.getBypassParameter();
              ASSERT_NE (bypass, nullptr);
              // Whole blocks: 4800 / 512 gives call 9, sample 4608, and 19200 / 512 gives call 37,
              // sample 18944. The bypassed stretch thus spans the start of the noise at 14400, so
              // the dry comparison covers more than silence.
              constexpr int on = static_cast<int> (0.1 * rate) / block, off = static_cast<int> (0.4 * rate) / block;
              const auto output = render (plugin, input, { block }, [bypass] (int call)
              {
                  if (call == on || call == off)
                      bypass->setValueNotifyingHost (call == on ? 1.0f : 0.0f);
              });

              // 0.015 * 48000 = 720 samples for the cross-fade. The dry comparison starts one fade
              // after the switch, at 5328; the return is judged four fades after it, at 21824.
              const auto fade = static_cast<size_t> (std::ceil (0.015 * rate));
              double bypassed = 0.0, returned = 0.0;
              for (size_t c = 0; c < 2; ++c)
              {
                  for (auto i = static_cast<size_t> (on * block) + fade; i < static_cast<size_t> (off * block); ++i)
                      bypassed = std::max (bypassed, std::abs (static_cast<double> (output[c][i]) - input[c][i]));
                  // The response is half a second long, so the output here still contains input
                  // that arrived during the bypass. It matches steady only if the reverb kept
                  // receiving that input while bypassed.
                  for (auto i = static_cast<size_t> (off * block) + 4 * fade; i < output[c].size(); ++i)
                      returned = std::max (returned, std::abs (static_cast<double> (output[c][i]) - steady[c][i]));
              }
              EXPECT_EQ (bypassed, 0.0);
              EXPECT_LE (returned, 1.0e-6 * peak (steady)) << "the file's sound comes back as it was";
          } },
        { "the state saved mid-stream restores into a new instance",
          [&] (juce::AudioPluginInstance& plugin)
          {
              // Call 28, sample 14336; the audio of this render is discarded, as only the saved
              // state matters.
              const auto half = static_cast<int> (0.3 * rate) / block;
              juce::MemoryBlock saved;
              render (plugin, input, { block }, [&] (int call)
              {
                  if (call == half)
                      saved = saveState (plugin);
              });
              auto second = load (rate, block);
              ASSERT_NE (second, nullptr);
              second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
              EXPECT_TRUE (sameBytes (componentState (saveState (*second)), componentState (saved)));
              prepare (*second);
              // The new instance plays the input from its start and is compared with the whole of
              // steady: the state carries the settings and the file, not the tail sounding when it
              // was saved.
              EXPECT_EQ (largestDifference (render (*second, input), steady), 0.0);
          } },
    };

    for (const auto& check : checks)
    {
        SCOPED_TRACE (check.name);
        // A new instance for each check keeps one check's tail, bypass or block pattern out of the
        // next. An ASSERT inside a check leaves only that check, and the loop carries on.
        auto plugin = opened (state);
        ASSERT_NE (plugin, nullptr);
        check.run (*plugin);
    }
}
