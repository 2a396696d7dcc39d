#include "editor/ParameterKnob.h"

ParameterKnob::ParameterKnob (const juce::String& parameterId) : juce::Slider (parameterId) {}

void ParameterKnob::startedDragging()
{
    if (editDepth++ > 0)
        return;

    call (onEditStarted);
}

void ParameterKnob::stoppedDragging()
{
    if (editDepth == 0 || --editDepth > 0)
        return;

    call (onEditEnded);
}

void ParameterKnob::call (const std::function<void()>& callback)
{
    if (callback != nullptr)
        callback();
}
