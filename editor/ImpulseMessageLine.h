#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The line on the face plate, under the footswitch, that tells what became of
// the last impulse-response file: being loaded, loaded (and how much of it the
// reverb uses), or why it was refused. A refusal is drawn as a problem: in red,
// behind a warning mark. The text takes at most three lines; when it needs more,
// the file names in it are shortened in their middle ("my long roo...ke 3.wav"),
// so that what is said about the file stays whole.
// It takes no mouse events: clicks and dropped files reach the window.
class ImpulseMessageLine : public juce::Component
{
public:
    static constexpr int maxLines = 3;

    ImpulseMessageLine();

    // `names`: file names the text may hold, the ones to shorten first.
    void show (const juce::String& text, bool isProblem, const juce::StringArray& names);

    const juce::String& getText() const noexcept { return text; }
    // The text as drawn, names shortened where needed.
    const juce::String& getShownText() const noexcept { return shown; }
    bool showsProblem() const noexcept { return problem; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    static juce::Font font();
    juce::Rectangle<float> textArea() const;
    juce::GlyphArrangement arrange (const juce::String& candidate) const;
    bool fits (const juce::String& candidate) const;
    // Picks the longest form of the text that fits, for the current size.
    void fitText();
    void drawWarningMark (juce::Graphics& g) const;

    juce::String text, shown;
    juce::StringArray namesInText;
    bool problem = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseMessageLine)
};
