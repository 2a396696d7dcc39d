#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// An integer parameter that tells hosts it moves in whole steps. JUCE's own
// integer parameter reports its step count but not that it is discrete, so the
// VST3 wrapper hands it out as a continuous control (step count 0) and the LV2
// description gives it no enumeration. Range, default, texts and the stored
// value are those of juce::AudioParameterInt.
class SteppedIntParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

    bool isDiscrete() const override { return true; }
};
