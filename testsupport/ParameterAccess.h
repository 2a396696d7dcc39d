#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>
#include <string>

#include "plugin/ParameterTable.h"

// Reaching a processor's parameters by their entry in the parameter table, as
// the tests, tools and benchmarks do: the plug-in's own processor and a hosted
// instance of it list them in the table's order.
namespace parameteraccess
{
// The parameter at the table entry's place.
inline juce::AudioProcessorParameter& parameterAt (juce::AudioProcessor& processor, ReverbParameter parameter)
{
    if (auto* found = processor.getParameters()[indexOf (parameter)])
        return *found;

    throw std::runtime_error (std::string ("no parameter ") + declarationOf (parameter).id);
}

// The same with its range, for the plug-in's own processor (a hosted instance
// hands out parameters without one: reach those by their 0..1 value).
inline juce::RangedAudioParameter& rangedParameterAt (juce::AudioProcessor& processor, ReverbParameter parameter)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameterAt (processor, parameter)); ranged != nullptr && ranged->paramID == declarationOf (parameter).id)
        return *ranged;

    throw std::runtime_error (std::string ("no ranged parameter ") + declarationOf (parameter).id);
}

// The 0..1 value a host sets for `value` in the parameter's own units.
inline float normalised (ReverbParameter parameter, double value)
{
    return static_cast<float> (normalisedValue (parameter, value));
}

// Sets a parameter as a host does, by its 0..1 value.
inline void setNormalised (juce::AudioProcessor& processor, ReverbParameter parameter, double normalisedValue)
{
    parameterAt (processor, parameter).setValueNotifyingHost (static_cast<float> (normalisedValue));
}

// Sets a parameter in its own units through the table's 0..1 mapping, as a host
// that knows only the normalised value does.
inline void setValue (juce::AudioProcessor& processor, ReverbParameter parameter, double value)
{
    setNormalised (processor, parameter, normalised (parameter, value));
}

// A parameter's value in its own units.
inline float valueOf (juce::AudioProcessor& processor, ReverbParameter parameter)
{
    auto& p = rangedParameterAt (processor, parameter);
    return p.convertFrom0to1 (p.getValue());
}
} // namespace parameteraccess
