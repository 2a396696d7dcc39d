// The "BYPASS" footswitch and the "ON" lamp. The footswitch asks the host,
// through the component handler a VST3 host gives the plug-in, to switch the
// bypass JUCE's wrapper adds; here a recording handler stands in for the host.
// The lamp follows what the audio thread hears: processBlock or
// processBlockBypassed, which the wrapper calls as its bypass says.

#include "EditorFixture.h"
#include "testsupport/SnapshotFile.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <string>

namespace
{
// What the plug-in asks of the host: "b" an edit begins, "v<value>" a value,
// "e" the edit ends; an edit of any parameter but the wrapper's bypass is "?".
// (The SDK's interfaces have no virtual destructors: COM objects end by release.)
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
class RecordingHost : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override { return record (id, "b"); }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        return record (id, "v" + std::to_string ((int) value));
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override { return record (id, "e"); }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    std::string take() { return std::exchange (edits, {}); }
    int references = 0;

private:
    Steinberg::tresult record (Steinberg::Vst::ParamID id, const std::string& what)
    {
        edits += id == 0x62797073u ? what : "?";
        return Steinberg::kResultOk;
    }

    std::string edits;
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

class BypassControlTest : public EditorFixture
{
protected:
    void TearDown() override
    {
        processor->setIComponentHandler (nullptr);
        EditorFixture::TearDown();
    }

    BypassFootswitch& footswitch() { return control<BypassFootswitch> ("bypass"); }

    // The centre of the footswitch in its own coordinates.
    juce::Point<float> switchCentre() { return footswitch().getLocalBounds().getCentre().toFloat(); }

    void press (juce::Point<float> at)
    {
        footswitch().mouseDown (mouseEvent (footswitch(), at, at, leftButton));
    }

    void release (juce::Point<float> at, juce::Point<float> downAt)
    {
        footswitch().mouseUp (mouseEvent (footswitch(), at, downAt, {}));
    }

    void click()
    {
        press (switchCentre());
        release (switchCentre(), switchCentre());
    }

    // Runs one host block through the processor, bypassed or not, as JUCE's
    // wrapper does, then one editor tick.
    void hostBlock (bool bypassed)
    {
        if (! prepared)
        {
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            processor->prepareToPlay (48000.0, 512);
            prepared = true;
        }

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
        editor->timerCallback();
    }

    RecordingHost host;
    bool prepared = false;
};

// The lamp's centre in window pixels, for the editor at its current size.
juce::Point<int> lampInWindow (const juce::Component& editor)
{
    constexpr float pictureToCanvasX = 700.0f / 900.0f, pictureToCanvasY = 560.0f / 720.0f;
    const auto s = std::min ((float) editor.getWidth() / 700.0f, (float) editor.getHeight() / 560.0f);
    const auto dx = ((float) editor.getWidth() - (float) (int) (s * 700.0f)) * 0.5f;
    const auto dy = ((float) editor.getHeight() - (float) (int) (s * 560.0f)) * 0.5f;
    return juce::Point<float> (100.0f * pictureToCanvasX * s + dx, 492.0f * pictureToCanvasY * s + dy).toInt();
}

bool looksLit (juce::Colour c) { return c.getRed() > 180 && c.getRed() > 2 * c.getGreen(); }
bool looksDark (juce::Colour c) { return c.getPerceivedBrightness() < 0.3f; }
} // namespace

TEST_F (BypassControlTest, WithoutAHostSwitchTheFootswitchIsDisabledAndItsTooltipSaysWhere)
{
    EXPECT_FALSE (footswitch().isEnabled());
    EXPECT_TRUE (footswitch().getTooltip().contains ("host's own switch"));

    click();
    EXPECT_FALSE (footswitch().isPressed());

    // A host that hands its handler over after the window opened enables it on the next tick.
    processor->setIComponentHandler (&host);
    editor->timerCallback();
    EXPECT_TRUE (footswitch().isEnabled());
    EXPECT_TRUE (footswitch().getTooltip().startsWith ("Bypass: the host's own bypass"));
    EXPECT_GT (host.references, 0) << "the plug-in keeps the host's handler without holding it";
}

// Each way of working the switch gives one edit gesture that asks for the
// opposite of what the audio path runs; sliding off before letting go asks nothing.
TEST_F (BypassControlTest, EveryWayOfWorkingTheSwitchIsOneGestureTowardsTheOtherState)
{
    processor->setIComponentHandler (&host);
    editor->timerCallback();
    const auto centre = switchCentre();
    const auto off = juce::Point<float> (1.0f, 1.0f); // a corner of its box, off the round washer

    struct Case
    {
        const char* name;
        bool hostBypassed;
        std::function<void()> work;
        std::string expected;
    };
    const Case cases[] = {
        { "click while running", false, [&] { click(); }, "bv1e" },
        { "click while bypassed", true, [&] { click(); }, "bv0e" },
        { "space with focus", false, [&] { footswitch().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); }, "bv1e" },
        { "return with focus", true, [&] { footswitch().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, "bv0e" },
        { "press, slide off, let go", false, [&] { press (centre); footswitch().mouseDrag (mouseEvent (footswitch(), off, centre, leftButton)); release (off, centre); }, "" },
        { "a press in a corner of its box", false, [&] { press (off); release (off, off); }, "" },
        { "another key", false, [&] { footswitch().keyPressed (juce::KeyPress ('b')); }, "" },
    };

    for (const auto& c : cases)
    {
        hostBlock (c.hostBypassed);
        c.work();
        EXPECT_EQ (host.take(), c.expected) << c.name;
        EXPECT_FALSE (footswitch().isPressed()) << c.name;
    }
}

TEST_F (BypassControlTest, ThePlungerShowsPressedWhileHeld)
{
    processor->setIComponentHandler (&host);
    editor->timerCallback();
    editor->setSize (700, 560);

    // The plunger's centre, in window pixels at 700 x 560.
    const juce::Point<int> plunger ((int) (205.0f * 700.0f / 900.0f), (int) (500.0f * 560.0f / 720.0f));
    const auto up = editor->createComponentSnapshot (editor->getLocalBounds());

    press (switchCentre());
    EXPECT_TRUE (footswitch().isPressed());
    const auto down = editor->createComponentSnapshot (editor->getLocalBounds());
    release (switchCentre(), switchCentre());

    // Up and held side by side, four times enlarged.
    const auto area = footswitch().getBounds();
    juce::Image pair (juce::Image::RGB, 8 * area.getWidth(), 4 * area.getHeight(), true);
    {
        juce::Graphics g (pair);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (up.getClippedImage (area), { 0.0f, 0.0f, 4.0f * (float) area.getWidth(), 4.0f * (float) area.getHeight() });
        g.drawImage (down.getClippedImage (area), { 4.0f * (float) area.getWidth(), 0.0f, 4.0f * (float) area.getWidth(), 4.0f * (float) area.getHeight() });
    }
    writeSnapshot (pair, "editor-footswitch-up-and-held.png");

    const auto after = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_LT (down.getPixelAt (plunger.x, plunger.y).getPerceivedBrightness(),
               up.getPixelAt (plunger.x, plunger.y).getPerceivedBrightness() - 0.1f);
    EXPECT_EQ (after.getPixelAt (plunger.x, plunger.y), up.getPixelAt (plunger.x, plunger.y));
}

// Whatever switched the host's bypass (the footswitch, the host's button,
// automation, a restored project), the wrapper then calls processBlockBypassed:
// the lamp goes dark on the next tick and lights again when processBlock returns.
TEST_F (BypassControlTest, TheLampIsLitWhileTheReverbRunsAndDarkWhileBypassedAtEveryWindowSize)
{
    const std::pair<int, int> sizes[] = { { 700, 560 }, { 1400, 560 }, { 1050, 1120 }, { 560, 448 } };

    for (const auto& [w, h] : sizes)
    {
        editor->setSize (w, h);
        const auto lamp = lampInWindow (*editor);
        const auto name = juce::String (w) + "x" + juce::String (h);

        hostBlock (false);
        const auto lit = editor->createComponentSnapshot (editor->getLocalBounds());
        hostBlock (true);
        const auto dark = editor->createComponentSnapshot (editor->getLocalBounds());
        writeSnapshot (dark, "editor-bypassed-" + name + ".png");

        EXPECT_TRUE (looksLit (lit.getPixelAt (lamp.x, lamp.y))) << name << ": " << lit.getPixelAt (lamp.x, lamp.y).toDisplayString (false);
        EXPECT_TRUE (looksDark (dark.getPixelAt (lamp.x, lamp.y))) << name << ": " << dark.getPixelAt (lamp.x, lamp.y).toDisplayString (false);
    }

    hostBlock (false);
    EXPECT_TRUE (looksLit (editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (lampInWindow (*editor).x, lampInWindow (*editor).y)));
}
