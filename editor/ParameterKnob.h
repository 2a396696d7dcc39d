#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A rotary knob that reports the user's edits as whole gestures and whether its
// value readout should show.
//
// JUCE's slider brackets a drag, a wheel step and a double-click reset with
// drag notifications, and a double-click arrives inside the drag its second
// click began: the knob counts the nesting and reports only the outermost
// start and end, so a host sees one gesture per edit.
class ParameterKnob : public juce::Slider
{
public:
    explicit ParameterKnob (const juce::String& parameterId);

    // True between the start and the end of an edit.
    bool isBeingEdited() const noexcept { return editDepth > 0; }

    // True while the pointer is over the knob or an edit runs.
    bool showsReadout() const noexcept { return hovered || isBeingEdited(); }

    std::function<void()> onEditStarted, onEditEnded, onReadoutShownChanged;

    void startedDragging() override;
    void stoppedDragging() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    void setHovered (bool isOver);
    static void call (const std::function<void()>& callback);

    int editDepth = 0;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterKnob)
};
