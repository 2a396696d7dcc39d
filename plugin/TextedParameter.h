#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/ParameterText.h"

// A JUCE parameter (juce::AudioParameterFloat or juce::AudioParameterInt) whose
// texts are the panel's (ParameterText.h): hosts show "2.0 s", "50 %", "Mid"
// where JUCE's own texts are "0.50" and "2", and read such texts back. A text
// that names no value leaves the parameter where it is, where JUCE's reading
// would take "abc" for 0. Range, default and the stored value are the JUCE
// parameter's; only the texts differ. Any thread, as JUCE's texts.
template <typename JuceParameter>
class TextedParameter : public JuceParameter
{
public:
    template <typename... Arguments>
    explicit TextedParameter (ReverbParameter textsOf, Arguments&&... arguments)
        : JuceParameter (std::forward<Arguments> (arguments)...), parameter (textsOf)
    {
    }

    juce::String getText (float normalised, int maximumLength) const override
    {
        const auto text = parameterText (parameter, static_cast<double> (this->convertFrom0to1 (normalised)));
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }

    float getValueForText (const juce::String& text) const override
    {
        const auto named = parameterValueFromText (parameter, text);
        const juce::AudioProcessorParameter& base = *this;
        return named ? this->convertTo0to1 (static_cast<float> (*named)) : base.getValue();
    }

private:
    const ReverbParameter parameter;
};
