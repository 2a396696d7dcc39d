#pragma once

#include "plugin/TextedParameter.h"

// An integer parameter that tells hosts it moves in whole steps. JUCE's own
// integer parameter reports its step count but not that it is discrete, so the
// VST3 wrapper hands it out as a continuous control (step count 0) and the LV2
// description gives it no enumeration. Range, default and the stored value are
// those of juce::AudioParameterInt; the texts are the steps' names.
class SteppedIntParameter : public TextedParameter<juce::AudioParameterInt>
{
public:
    using TextedParameter::TextedParameter;

    bool isDiscrete() const override { return true; }
};
