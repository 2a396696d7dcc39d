/*
 * Folds nested drag notifications and pointer hovering into single callbacks for the knob's owner.
 */
#include "editor/ParameterKnob.h"

ParameterKnob::ParameterKnob (const juce::String& parameterId) : juce::Slider (parameterId) {}

void ParameterKnob::startedDragging()
{
    // Depth is raised before the callbacks run, so showsReadout() is already true in them.
    if (editDepth++ > 0)
        return;

    call (onEditStarted);
    call (onReadoutShownChanged);
}

void ParameterKnob::stoppedDragging()
{
    // An unmatched stop is ignored, keeping the depth from going negative. A nested edit runs 1,
    // 2, 1, 0 and reports its end at 0.
    if (editDepth == 0 || --editDepth > 0)
        return;

    call (onEditEnded);
    call (onReadoutShownChanged);
}

void ParameterKnob::mouseEnter (const juce::MouseEvent& event)
{
    juce::Slider::mouseEnter (event);
    setHovered (true);
}

void ParameterKnob::mouseExit (const juce::MouseEvent& event)
{
    juce::Slider::mouseExit (event);
    setHovered (false);
}

void ParameterKnob::setHovered (bool isOver)
{
    if (hovered == isOver)
        return;

    hovered = isOver;
    call (onReadoutShownChanged);
}

void ParameterKnob::call (const std::function<void()>& callback)
{
    if (callback != nullptr)
        callback();
}
