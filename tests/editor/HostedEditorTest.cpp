// Opens the editor of the built .vst3 the way a DAW does: the module is loaded
// through JUCE's VST3 hosting, the instance creates its editor, and the editor
// is shown in a desktop window. A hosted editor embeds its own X window, so this
// runs as a JUCE application under a real X server (Xvfb from scripts/test.sh).

#include "PluginLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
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

        if (! instance->hasEditor())
            return fail ("the instance reports no editor");

        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return fail ("createEditor returned nothing");

        check (editor->getWidth() == 500 && editor->getHeight() == 430,
               "editor opens at " + editor->getBounds().toString() + ", expected 500 x 430");

        window = std::make_unique<juce::DocumentWindow> ("EmberHollow", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (40, 40);
        window->setVisible (true);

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

            // The view is resizable: ask for a wide window and see it accepted.
            editor->setSize (1000, 430);
            return;
        }

        check (editor->getWidth() == 1000 && editor->getHeight() == 430,
               "resized editor is " + editor->getBounds().toString() + ", expected 1000 x 430");
        stopTimer();
        finish();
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
            std::cout << "hosted editor opened, showed and resized\n";
        setApplicationReturnValue (failures == 0 ? 0 : 1);
        quit();
    }

    void close()
    {
        window = nullptr;
        editor = nullptr;
        instance = nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    int ticks = 0;
    int failures = 0;
};
} // namespace

START_JUCE_APPLICATION (HostedEditorTest)
