#pragma once

#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <memory>

// A mouse event on `target` at `position`, for a press that went down at
// `downAt` (a drag when the two differ), as the main mouse source sends it.
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                                    juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
             0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, downAt, now, clicks, position != downAt };
}

// Counts the value changes a parameter announces, and its gesture starts and ends.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    explicit ChangeCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ChangeCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessorParameter& parameter;
    int changes = 0;
    int gestures = 0;
};

// A processor with its editor open, as the host would have it. The editor's own
// timer is stopped; tests call timerCallback() to run exactly one tick.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<EmberHollowReverbAudioProcessor>();
        editor.reset (dynamic_cast<EmberHollowReverbAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->stopTimer();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    template <typename ControlType>
    ControlType& control (const juce::String& name)
    {
        auto* found = findNamed (*editor, name);
        auto* typed = dynamic_cast<ControlType*> (found);
        if (typed == nullptr)
            throw std::runtime_error (("no control named " + name).toStdString());
        return *typed;
    }

    static juce::Component* findNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                return child;
            if (auto* inner = findNamed (*child, name))
                return inner;
        }
        return nullptr;
    }

    std::unique_ptr<EmberHollowReverbAudioProcessor> processor;
    std::unique_ptr<EmberHollowReverbAudioProcessorEditor> editor;
};
