// Opens the editor of the built .vst3 the way a DAW does: the module is loaded
// through JUCE's VST3 hosting, the instance creates its editor, and the editor
// is shown in a desktop window. A hosted editor embeds its own X window, so this
// runs as a JUCE application under a real X server (Xvfb from scripts/test.sh).
// A real pointer drag on the length knob (X test events from xdotool) must reach
// the host as one edit gesture around the value changes, as hosts record touch
// automation from it. A real click on the "BYPASS" footswitch must switch the
// host's bypass the same way, and the "ON" lamp must go dark once the plug-in
// runs bypassed, light again when the host's own bypass is switched off, and be
// dark in the window of a project restored bypassed.

#include "PluginLoader.h"
#include "testsupport/SnapshotFile.h"
#include "plugin/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
// What the host hears from one parameter: 'b' a gesture begins, 'e' it ends,
// 'v' a value change (a run of changes shown once).
class GestureTrace : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override
    {
        if (! trace.endsWithChar ('v'))
            trace << "v";
    }

    void parameterGestureChanged (int, bool starting) override { trace << (starting ? "b" : "e"); }

    juce::String trace;
};

// The X screen as xwd dumps it (a true-colour visual with 3 or 4 bytes per pixel).
class ScreenCapture
{
public:
    bool grab (juce::String& error)
    {
        juce::TemporaryFile file (".xwd");
        juce::ChildProcess xwd;
        if (! xwd.start (juce::StringArray { "xwd", "-root", "-silent", "-out", file.getFile().getFullPathName() }))
            return fail ("cannot run xwd", error);
        xwd.waitForProcessToFinish (20000);
        if (! file.getFile().loadFileAsData (data) || data.getSize() < 100)
            return fail ("xwd wrote no screen dump", error);

        headerSize = field (0);
        width = (int) field (16);
        height = (int) field (20);
        lsbFirst = field (28) == 0;
        bytesPerLine = field (48);
        for (size_t c = 0; c < 3; ++c)
            masks[c] = field (56 + 4 * c);
        const auto colourEntries = field (76);
        pixelsStart = (size_t) headerSize + 12u * colourEntries;
        // Rows may be padded beyond width x bytesPerPixel.
        bytesPerPixel = field (44) / 8;

        if ((bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerLine < (uint32_t) width * bytesPerPixel
            || pixelsStart + (size_t) bytesPerLine * (size_t) height > data.getSize())
            return fail ("unexpected xwd format: " + juce::String (bytesPerPixel) + " bytes per pixel, "
                             + juce::String (bytesPerLine) + " per line",
                         error);
        return true;
    }

    juce::Colour pixel (juce::Point<int> p) const
    {
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
            return {};
        const auto* bytes = static_cast<const uint8_t*> (data.getData()) + pixelsStart + (size_t) p.y * bytesPerLine
                            + (size_t) p.x * bytesPerPixel;
        uint32_t value = 0;
        for (uint32_t i = 0; i < bytesPerPixel; ++i)
            value |= (uint32_t) bytes[i] << (8 * (lsbFirst ? i : bytesPerPixel - 1 - i));

        uint8_t rgb[3];
        for (size_t c = 0; c < 3; ++c)
        {
            auto v = value & masks[c];
            for (auto m = masks[c]; m != 0 && (m & 1u) == 0; m >>= 1)
                v >>= 1;
            rgb[c] = (uint8_t) v;
        }
        return juce::Colour (rgb[0], rgb[1], rgb[2]);
    }

private:
    static bool fail (const juce::String& message, juce::String& error)
    {
        error = message;
        return false;
    }

    uint32_t field (size_t offset) const
    {
        const auto* b = static_cast<const uint8_t*> (data.getData()) + offset;
        return (uint32_t) b[0] << 24 | (uint32_t) b[1] << 16 | (uint32_t) b[2] << 8 | (uint32_t) b[3];
    }

    juce::MemoryBlock data;
    uint32_t headerSize = 0, bytesPerLine = 0, bytesPerPixel = 0;
    uint32_t masks[3] {};
    size_t pixelsStart = 0;
    int width = 0, height = 0;
    bool lsbFirst = true;
};

class HostedEditorTest : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "EmberHollow hosted editor test"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return fail ("no X display: run through scripts/test.sh, which starts Xvfb");

        juce::String error;
        instance = pluginhost::loadPlugin (pluginhost::builtBundle(), 48000.0, 512, error);
        if (instance == nullptr)
            return fail ("cannot load " + pluginhost::builtBundle().getFullPathName() + ": " + error);

        // The host's audio runs: the plug-in hears the host's bypass only in its blocks.
        instance->prepareToPlay (48000.0, 512);

        if (! instance->hasEditor())
            return fail ("the instance reports no editor");

        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return fail ("createEditor returned nothing");

        check (editor->getWidth() == 700 && editor->getHeight() == 560,
               "editor opens at " + editor->getBounds().toString() + ", expected 700 x 560");

        window = std::make_unique<juce::DocumentWindow> ("EmberHollow", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        // Away from the corner other window tests use.
        window->setTopLeftPosition (560, 440);
        window->setVisible (true);
        window->toFront (false);

        startTimer (1500);
    }

    void shutdown() override { close(); }

    void systemRequestedQuit() override { quit(); }

private:
    void timerCallback() override
    {
        ++ticks;

        if (ticks == 1)
        {
            check (editor->isShowing(), "the editor window is not showing");
            check (window->getContentComponent() == editor.get(), "the window lost its editor");
            checkPaintedFace();
            startDragOnLengthKnob();
            startTimer (250);
            return;
        }

        if (drag.isRunning() && ticks < 80)
            return;

        if (! dragChecked)
        {
            // The plug-in reads its X events when the host's run loop says its
            // connection is readable, and JUCE 7.0.5's hosting run loop can
            // leave the last events of a burst (here the release) queued until
            // more arrive. Nudge the pointer a pixel each tick, with the button
            // up, until the end gesture arrives (at most 5 s).
            if (! lengthTrace.trace.endsWith ("e") && ++ticksSinceDrag < 20)
                return nudgePointer();
            dragChecked = true;
            return checkDragGesture();
        }

        if (bypassStep < bypassSteps)
            return stepBypassChecks();

        if (! resizeAsked)
        {
            // The view is resizable: ask for a wide window and see it accepted.
            resizeAsked = true;
            editor->setSize (1200, 560);
            return;
        }

        if (! restoredOpened)
        {
            check (editor->getWidth() == 1200 && editor->getHeight() == 560,
                   "resized editor is " + editor->getBounds().toString() + ", expected 1200 x 560");
            restoredOpened = true;
            return openRestoredBypassedProject();
        }

        if (++lampWaits < 4)
            return;
        checkLamp (false, "hosted-editor-restored-bypassed.png", "the window of a project restored bypassed");
        stopTimer();
        finish();
    }

    // One step per timer tick, so that X events, the host's blocks and the
    // editor's 33 ms timer each have had their turn before the next look.
    static constexpr int bypassSteps = 5;

    void stepBypassChecks()
    {
        switch (bypassStep++)
        {
            case 0: return clickFootswitch();
            case 1:
                if ((click.isRunning() || (! bypassTrace.trace.endsWith ("e") && ++ticksSinceClick < 20)) && ticks < 120)
                {
                    --bypassStep;
                    return click.isRunning() ? void() : nudgePointer();
                }
                return checkFootswitchGesture();
            case 2:
                if (! lampSettled())
                    return;
                checkLamp (false, "hosted-editor-bypassed.png", "after the footswitch switched the host's bypass on");
                // The host's own button, as the host's mixer would press it.
                instance->getBypassParameter()->setValueNotifyingHost (0.0f);
                return runHostBlocks();
            case 3:
                if (! lampSettled())
                    return;
                return checkLamp (true, "hosted-editor-running.png", "after the host's own bypass was switched off");
            default: return;
        }
    }

    // The plug-in's editor follows the bypass on its own timer, in the module's
    // message loop: give it four idle ticks (a second) before looking. Keeps
    // the current step while waiting.
    bool lampSettled()
    {
        if (++lampWaits < 4)
        {
            --bypassStep;
            return false;
        }
        lampWaits = 0;
        return true;
    }

    bool lampLooks (bool lit)
    {
        ScreenCapture screen;
        juce::String error;
        if (! screen.grab (error))
            return false;
        const auto jewel = screen.pixel (editor->getScreenPosition() + lampJewel);
        return lit ? looksLit (jewel) : looksDark (jewel);
    }

    static bool looksLit (juce::Colour jewel) { return jewel.getRed() > 180 && jewel.getRed() > 2 * jewel.getGreen(); }
    static bool looksDark (juce::Colour jewel) { return jewel.getPerceivedBrightness() < 0.3f; }

    // A pointer move of one pixel, back and forth on alternate calls, with no
    // button held: it changes nothing in the editor but gives the plug-in's
    // X connection something to read.
    void nudgePointer()
    {
        if (nudge.isRunning())
            return;
        nudgeSign = -nudgeSign;
        nudge.start (juce::StringArray { "xdotool", "mousemove_relative", "--", juce::String (nudgeSign), "0" });
    }

    // A click on the footswitch, then the pointer away from it, so that its
    // tooltip does not cover the panel.
    void clickFootswitch()
    {
        bypass = instance->getBypassParameter();
        if (bypass == nullptr)
            return check (false, "the host sees no bypass parameter");
        bypass->addListener (&bypassTrace);

        const auto footswitch = editor->getScreenPosition() + juce::Point<int> (159, 389);
        const auto away = editor->getScreenPosition() + juce::Point<int> (350, 5);
        check (click.start (juce::StringArray { "xdotool", "mousemove", juce::String (footswitch.x), juce::String (footswitch.y),
                                                "sleep", "0.3", "click", "1", "sleep", "0.2",
                                                "mousemove", juce::String (away.x), juce::String (away.y) }),
               "cannot run xdotool");
    }

    void checkFootswitchGesture()
    {
        if (bypass == nullptr)
            return;
        bypass->removeListener (&bypassTrace);
        check (click.getExitCode() == 0, "xdotool failed: " + click.readAllProcessOutput());
        check (bypassTrace.trace == "bve", "the footswitch reached the host's bypass as \"" + bypassTrace.trace
                                               + "\", expected one gesture around the change (\"bve\")");
        check (bypass->getValue() == 1.0f, "the footswitch left the host's bypass at " + juce::String (bypass->getValue()));

        // The host's blocks carry the bypass to the plug-in; keep the project as it is now.
        runHostBlocks();
        instance->getStateInformation (bypassedProject);
    }

    void runHostBlocks()
    {
        // A sine, so that the reverb has something to run on.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (auto* plugin : { instance.get(), restored.get() })
            if (plugin != nullptr)
                for (int i = 0; i < 4; ++i)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int n = 0; n < buffer.getNumSamples(); ++n)
                            buffer.setSample (c, n, 0.25f * std::sin (0.05f * (float) n));
                    plugin->processBlock (buffer, midi);
                }
    }

    // A second instance opens the project saved while bypassed, runs, and its
    // editor takes the window.
    void openRestoredBypassedProject()
    {
        juce::String error;
        restored = pluginhost::loadPlugin (pluginhost::builtBundle(), 48000.0, 512, error);
        if (restored == nullptr)
            return check (false, "cannot load a second instance: " + error);

        restored->setStateInformation (bypassedProject.getData(), (int) bypassedProject.getSize());
        restored->prepareToPlay (48000.0, 512);
        check (restored->getBypassParameter() != nullptr && restored->getBypassParameter()->getValue() == 1.0f,
               "the restored project is not bypassed in the host");
        runHostBlocks();

        window->clearContentComponent();
        editor = nullptr;
        editor.reset (restored->createEditorIfNeeded());
        if (editor == nullptr)
            return check (false, "the restored instance made no editor");
        window->setContentNonOwned (editor.get(), true);
    }

    void checkLamp (bool lit, const juce::String& fileName, const juce::String& when)
    {
        ScreenCapture screen;
        juce::String error;
        if (! screen.grab (error))
            return check (false, error);

        const auto origin = editor->getScreenPosition();
        saveScreenshot (screen, origin, fileName);

        const auto jewel = screen.pixel (origin + lampJewel);
        check (lit ? looksLit (jewel) : looksDark (jewel), "the lamp is " + jewel.toDisplayString (false) + " " + when + ", expected "
                                               + (lit ? "lit" : "dark"));
    }

    // Presses on the length knob's centre, moves up 40 pixels in steps and lets
    // go, leaving the pointer over the knob.
    void startDragOnLengthKnob()
    {
        length = instance->getParameters()[indexOf (ReverbParameter::length)];
        length->addListener (&lengthTrace);
        lengthBefore = length->getValue();

        const auto centre = editor->getScreenPosition() + juce::Point<int> (380, 360);
        const auto x = juce::String (centre.x);
        juce::StringArray command { "xdotool", "mousemove", x, juce::String (centre.y), "sleep", "0.3", "mousedown", "1" };
        for (int step = 1; step <= 4; ++step)
            command.addArray ({ "sleep", "0.1", "mousemove", x, juce::String (centre.y - 10 * step) });
        command.addArray ({ "sleep", "0.3", "mouseup", "1", "sleep", "0.3" });

        check (drag.start (command), "cannot run xdotool (Debian package xdotool)");
    }

    void checkDragGesture()
    {
        length->removeListener (&lengthTrace);
        check (drag.getExitCode() == 0, "xdotool failed: " + drag.readAllProcessOutput());
        check (lengthTrace.trace == "bve", "the drag reached the host as \"" + lengthTrace.trace
                                               + "\", expected one gesture around the value changes (\"bve\")");
        check (length->getValue() > lengthBefore, "the drag up did not raise the length");

        // The pointer rests on the knob: its readout shows in place of the title.
        ScreenCapture screen;
        juce::String error;
        if (screen.grab (error))
            saveScreenshot (screen, editor->getScreenPosition(), "hosted-editor-after-drag.png");
    }

    // The plug-in draws into its own embedded X window, so look at the screen:
    // dark grey strip at the top, brushed metal on the face plate, wood below it
    // (canvas points, 1:1 in a 700 x 560 window).
    void checkPaintedFace()
    {
        ScreenCapture screen;
        juce::String error;
        if (! screen.grab (error))
            return check (false, error);

        const auto origin = editor->getScreenPosition();
        const auto top = screen.pixel (origin + juce::Point<int> (350, 5));
        const auto plate = screen.pixel (origin + juce::Point<int> (311, 451));
        const auto wood = screen.pixel (origin + juce::Point<int> (300, 540));

        saveScreenshot (screen, origin, "hosted-editor-700x560.png");

        check (top.getPerceivedBrightness() < 0.3f, "top strip is " + top.toDisplayString (false) + ", expected dark grey");
        check (plate.getPerceivedBrightness() > 0.55f && std::abs (plate.getRed() - plate.getBlue()) < 20,
               "face plate is " + plate.toDisplayString (false) + ", expected light metal");
        check (wood.getRed() > wood.getGreen() && wood.getGreen() > wood.getBlue() && wood.getRed() - wood.getBlue() > 40,
               "frame is " + wood.toDisplayString (false) + ", expected wood");
    }

    // Keeps what the screen showed of the editor next to the direct snapshots.
    void saveScreenshot (const ScreenCapture& screen, juce::Point<int> origin, const juce::String& fileName)
    {
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, screen.pixel (origin + juce::Point<int> (x, y)));

        writeSnapshot (image, fileName);
    }

    void check (bool condition, const juce::String& message)
    {
        if (! condition)
        {
            std::cerr << "FAILED: " << message << "\n";
            ++failures;
        }
    }

    void fail (const juce::String& message)
    {
        check (false, message);
        finish();
    }

    void finish()
    {
        close();
        if (failures == 0)
            std::cout << "hosted editor opened, showed, took a drag as one gesture, switched the host's bypass, "
                         "showed it on the lamp, resized and opened a bypassed project dark\n";
        setApplicationReturnValue (failures == 0 ? 0 : 1);
        quit();
    }

    void close()
    {
        if (length != nullptr)
            length->removeListener (&lengthTrace);
        if (bypass != nullptr)
            bypass->removeListener (&bypassTrace);
        length = nullptr;
        bypass = nullptr;
        window = nullptr;
        editor = nullptr;
        instance = nullptr;
        restored = nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::ChildProcess drag;
    juce::AudioProcessorParameter* length = nullptr;
    GestureTrace lengthTrace;
    juce::ChildProcess click;
    juce::AudioProcessorParameter* bypass = nullptr;
    GestureTrace bypassTrace;
    int bypassStep = 0, lampWaits = 0;
    // The lamp's jewel, at its canvas place in a 700 x 560 window.
    const juce::Point<int> lampJewel { 78, 383 };
    juce::MemoryBlock bypassedProject;
    std::unique_ptr<juce::AudioPluginInstance> restored;
    bool restoredOpened = false;
    float lengthBefore = 0.0f;
    bool dragChecked = false, resizeAsked = false;
    int ticks = 0, ticksSinceDrag = 0, ticksSinceClick = 0;
    juce::ChildProcess nudge;
    int nudgeSign = 1;
    int failures = 0;
};
} // namespace

START_JUCE_APPLICATION (HostedEditorTest)
