/*
 * Checks what a host learns from the built VST3 bundle without rendering audio: its description,
 * parameter list, reported tail, accepted bus layouts and saved state. The tests load fresh
 * instances through the fixture and talk to them through JUCE's hosting interface, so values pass
 * through the VST3 wrapper on their way in and out. The state tests take a host state apart to
 * reach the plug-in's own component block, or wrap a block of their own the same way, to tell the
 * two layers apart.
 */
#include "HostedFixture.h"
#include "testsupport/ParameterAccess.h"

using parameteraccess::normalised;
using parameteraccess::parameterAt;
using parameteraccess::setNormalised;
using HostedShellTest = HostedPluginTest;

TEST_F (HostedShellTest, HostSeesTheIdentity)
{
    juce::PluginDescription d;
    juce::String error;
    ASSERT_TRUE (pluginhost::describePlugin (pluginhost::builtBundle(), d, error)) << error;

    EXPECT_EQ (pluginhost::builtBundle().getFileName(), "EmberHollow1.vst3");
    EXPECT_EQ (d.name, "EmberHollow");
    EXPECT_EQ (d.manufacturerName, "Quillmoor");
    EXPECT_EQ (d.version, "1.1.7");
    EXPECT_EQ (d.category, "Fx|Reverb|Stereo");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    // The description above comes from scanning the bundle; an instance has to agree with it on
    // the name, and adds what is read here from the loaded plug-in.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "EmberHollow");
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    // Note-ons kick the tank; the audio buses stay what they were.
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

TEST_F (HostedShellTest, HostSeesTheParametersInOrderTheWrappersBypassAndProgram)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    // Nine parameters of the plug-in plus the wrapper's Bypass and Program. Fatal on a mismatch,
    // because the loop below indexes up to 10.
    ASSERT_EQ (parameters.size(), 11);

    // The first five where they always were, the player's controls after them;
    // the wrapper's program change selects the programs (the factory bank).
    const char* names[] = { "Length", "Mix", "tone", "Quality", "type", "Dwell", "Pre-delay", "Low cut", "Crash", "Bypass", "Program" };
    // Defaults are normalised: length runs from 0.01 to 1, so 0.5 becomes 0.49 / 0.99, about
    // 0.495, while quality 2 of 1 to 3 becomes 0.5.
    const float defaults[] = { (0.5f - 0.01f) / 0.99f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), names[i]);
        EXPECT_NEAR (parameters[i]->getDefaultValue(), defaults[i], 1e-6) << names[i];
        EXPECT_NEAR (parameters[i]->getValue(), defaults[i], 1e-6) << names[i];
    }

    // Index 4 is "type" in the order just checked; normalised 0 and 1 must give the first and last
    // response names.
    auto* type = parameters[4];
    EXPECT_EQ (type->getText (0.0f, 100), "70's Spring");
    EXPECT_EQ (type->getText (1.0f, 100), "Vintage Spring type 2");
    EXPECT_EQ (parameters[3]->getText (0.5f, 100), "Mid");
}

// Validators and some hosts read the tail once, before they prepare: it is the
// tail the settings will have (at 48 kHz), and follows them before prepare too.
TEST_F (HostedShellTest, ReportsTheTailOfTheSettingsBeforePreparing)
{
    const struct
    {
        double length;
        int quality;
        double atLeastSeconds;
    } cases[] = { { 0.5, 2, 2.0 }, { 0.25, 2, 1.0 }, { 0.25, 1, 1.0 } };

    // The expected tail is four seconds times the length, so 0.5 gives 2 s and 0.25 gives 1 s. The
    // two cases at 0.25 differ only in quality, which must not move the tail out of its 0.05 s
    // window.
    for (const auto& c : cases)
    {
        auto fresh = load();
        ASSERT_NE (fresh, nullptr);
        parameteraccess::setValue (*fresh, ReverbParameter::length, c.length);
        parameteraccess::setValue (*fresh, ReverbParameter::quality, c.quality);

        const auto before = fresh->getTailLengthSeconds();
        EXPECT_GE (before, c.atLeastSeconds) << c.length << " at quality " << c.quality;
        EXPECT_LT (before, c.atLeastSeconds + 0.05) << c.length << " at quality " << c.quality;

        // Prepared at 48 kHz, the rate the earlier figure assumes, so the two readings may differ
        // by no more than 0.1 ms.
        fresh->prepareToPlay (48000.0, 512);
        EXPECT_NEAR (fresh->getTailLengthSeconds(), before, 1.0e-4) << c.length << " at quality " << c.quality;
        fresh->releaseResources();
    }
}

TEST_F (HostedShellTest, AcceptsTheFourPreferredLayoutsOnly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const std::tuple<int, int, bool> cases[] = {
        { 2, 2, true }, { 1, 1, true }, { 1, 2, true }, { 2, 1, true }, { 4, 4, false }, { 2, 4, false },
    };

    // The cases share one instance, so a layout is requested on top of whatever the previous case
    // left in force.
    for (auto& [ins, outs, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
        EXPECT_EQ (plugin->setBusesLayout (layout), accepted) << ins << " in, " << outs << " out";
    }
}

TEST_F (HostedShellTest, StateSavedByTheHostRestoresIntoASecondInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    // Values on each parameter's own grid, as normalised values.
    const float values[] = { normalised (ReverbParameter::length, 0.26), 0.1f, 0.9f, 1.0f, normalised (ReverbParameter::type, 12),
                             normalised (ReverbParameter::dwell, 6.5), normalised (ReverbParameter::predelay, 80.0), 0.5f, 0.0f };
    // The plug-in's own parameters come before the wrapper's two, so these indices leave Bypass
    // and Program alone.
    for (int i = 0; i < parameterCount; ++i)
        first->getParameters()[i]->setValueNotifyingHost (values[i]);

    const auto state = saveState (*first);
    const auto component = componentState (state);
    // Built with an explicit size because the block is binary and may hold zero bytes, which would
    // end a C string early.
    const std::string bytes (static_cast<const char*> (component.getData()), component.getSize());
    EXPECT_EQ (bytes.substr (0, 4), "VC2!");
    // Length 0.26 is stored normalised: (0.26 - 0.01) / 0.99 = 0.252525... The search text stops
    // after seven decimals, so rounding in the later digits does not matter.
    EXPECT_NE (bytes.find ("<EMBERHOLLOWSETTINGS version=\"3\" length=\"0.2525252"), std::string::npos);
    EXPECT_NE (bytes.find ("JUCEPrivateData"), std::string::npos);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // Mix, tone and quality were set to 0.1, 0.9 and 1.0 where a new instance has 0.5, so a
    // restore that did nothing would fail here.
    const auto restored = parameterValues (*second);
    const auto original = parameterValues (*first);
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_NEAR (restored[static_cast<size_t> (i)], original[static_cast<size_t> (i)], 1e-6) << i;

    EXPECT_EQ (parameterAt (*second, ReverbParameter::type).getCurrentValueAsText(), "MME-II (Brilliance 100)");
}

TEST_F (HostedShellTest, GarbageStateIsRejectedWithoutChange)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Mix is moved off its default of 0.5 so that a reset to defaults would show up as a change
    // too.
    setNormalised (*plugin, ReverbParameter::mix, 0.8f);
    const auto before = parameterValues (*plugin);

    // The garbage reaches the module's own state reader through the wrapper.
    juce::Random random (1234);
    // Sizes 3, 8 and 9 lie below, at and just past the eight-byte header of JUCE's binary XML. The
    // fixed seed repeats the same bytes on every run.
    for (int size : { 3, 8, 9, 64, 4096 })
    {
        juce::MemoryBlock garbage (static_cast<size_t> (size));
        for (size_t i = 0; i < garbage.getSize(); ++i)
            garbage[i] = static_cast<char> (random.nextInt (256));

        const auto state = hostStateWithComponent (garbage);
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        const auto after = parameterValues (*plugin);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR (after[i], before[i], 1e-6) << size;
    }

    // A real block in the same wrapping does get through, so the check above can fail.
    auto good = componentState (saveState (*plugin));
    // The good block was saved while mix was still 0.8; moving it to 0.2 first means that only a
    // real restore can bring 0.8 back.
    setNormalised (*plugin, ReverbParameter::mix, 0.2f);
    plugin->setStateInformation (hostStateWithComponent (good).getData(), static_cast<int> (hostStateWithComponent (good).getSize()));
    EXPECT_NEAR (parameterAt (*plugin, ReverbParameter::mix).getValue(), 0.8f, 1e-6);
}
