// libFuzzer target: any block of bytes handed to setStateInformation.
//
// Every input starts from the same non-default settings. Beyond "no crash, no
// hang" (the sanitizers and libFuzzer's -timeout watch those) it aborts when
// - a parameter leaves the normalised range or stops being a number;
// - a block changed a parameter although it must be refused: its text is not
//   valid UTF-8, JUCE cannot read it as XML, its root is not the plug-in's
//   element, or it holds a value that is not a finite number;
// - a parameter changed that the block does not name;
// - the state saved afterwards does not restore the same values elsewhere.
// JUCE's XML parser does not return on some text, so the fuzzer parses a block
// only after the plug-in has taken it (and so parsed it already).
//
// An input that runs for longer than unitLimit aborts too (libFuzzer then keeps
// it as a crash). The target keeps this watch itself, on the steady clock:
// libFuzzer's own -timeout reads the wall clock, so a machine whose clock is
// set forward while an input runs (a fresh machine's first time sync) would
// report a hang that never happened. Run it with -timeout=0.
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include "plugin/ParameterTable.h"
#include "plugin/PluginProcessor.h"
#include "state/SavedStateBlock.h"

namespace
{
constexpr int numParameters = parameterCount;
using Values = std::array<float, numParameters>;

// Normalised length, mix, tone, quality, type: none at its default.
constexpr Values baseline { 0.37f, 0.81f, 0.12f, 0.0f, static_cast<float> (normalisedValue (ReverbParameter::type, 21)) };

Values valuesOf (juce::AudioProcessor& processor)
{
    Values values {};
    for (int i = 0; i < numParameters; ++i)
        values[static_cast<size_t> (i)] = processor.getParameters()[i]->getValue();
    return values;
}

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

// The watch on each input's time: when the running input started, on the
// steady clock (idle between inputs). Kept at namespace scope, where the watch
// thread may still read it while the process exits.
using WatchClock = std::chrono::steady_clock;
constexpr std::chrono::seconds unitLimit { 10 };
constexpr WatchClock::rep idle = -1;
std::atomic<WatchClock::rep> unitStartedAt { idle };

WatchClock::rep ticksNow() noexcept { return WatchClock::now().time_since_epoch().count(); }

// Runs for the life of the process on a detached thread; sleeps without
// allocating, so libFuzzer's leak checks per input see nothing of it.
[[noreturn]] void watchUnits()
{
    for (;;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
        const auto started = unitStartedAt.load();
        if (started != idle && WatchClock::duration (ticksNow() - started) > unitLimit)
        {
            char what[64];
            std::snprintf (what, sizeof (what), "an input ran for longer than %d s", static_cast<int> (unitLimit.count()));
            fail (what);
        }
    }
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI runtime;
    std::unique_ptr<EmberHollowReverbAudioProcessor> target = std::make_unique<EmberHollowReverbAudioProcessor>();
    std::unique_ptr<EmberHollowReverbAudioProcessor> mirror = std::make_unique<EmberHollowReverbAudioProcessor>();

    Fixture() { std::thread (watchUnits).detach(); }
};

// JUCE's binary XML block has an 8-byte header (magic number, text length)
// and text that is valid UTF-8.
bool isValidText (const uint8_t* data, size_t size)
{
    if (size <= 8)
        return false;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (data + 4));
    const auto available = static_cast<int> (std::min<size_t> (size - 8, static_cast<size_t> (std::numeric_limits<int>::max())));
    return length > 0 && juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data + 8), std::min (length, available));
}

// The block is refused as a whole when it is unreadable, foreign or holds a
// value that is not a finite number.
bool mustBeRefused (const juce::XmlElement* xml, juce::AudioProcessor& processor)
{
    if (xml == nullptr || ! xml->hasTagName (SavedStateBlock::settingsTag))
        return true;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (xml->hasAttribute (withId->paramID) && ! std::isfinite (xml->getDoubleAttribute (withId->paramID)))
                return true;

    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;
    unitStartedAt.store (ticksNow());
    auto& processor = *fixture.target;

    for (int i = 0; i < numParameters; ++i)
        processor.getParameters()[i]->setValueNotifyingHost (baseline[static_cast<size_t> (i)]);
    const auto before = valuesOf (processor);

    processor.setStateInformation (size > 0 ? data : nullptr, static_cast<int> (size));
    const auto after = valuesOf (processor);

    for (float value : after)
        if (! (value >= 0.0f && value <= 1.0f))
            fail ("a parameter left the normalised range");

    if (after != before)
    {
        const auto xml = isValidText (data, size) ? juce::AudioProcessor::getXmlFromBinary (data, static_cast<int> (size)) : nullptr;

        if (mustBeRefused (xml.get(), processor))
            fail ("a block that must be refused changed parameters");

        for (int i = 0; i < numParameters; ++i)
        {
            const auto index = static_cast<size_t> (i);
            const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[i]);
            // A versioned state was saved before the parameters it lacks
            // existed: those take their default. One without a version keeps them.
            const bool unnamedMayChange = xml->hasAttribute ("version") && after[index] == withId->getDefaultValue();
            if (after[index] != before[index] && ! xml->hasAttribute (withId->paramID) && ! unnamedMayChange)
                fail ("a parameter changed that the block does not name");
        }
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    fixture.mirror->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    // Within float rounding: a float parameter stores its value in its own units.
    const auto mirrored = valuesOf (*fixture.mirror);
    for (size_t i = 0; i < mirrored.size(); ++i)
        if (std::abs (mirrored[i] - after[i]) > 1.0e-6f)
            fail ("the state saved after the restore does not restore the same values");

    unitStartedAt.store (idle);
    return 0;
}
