#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>
#include <string>

#include "plugin/ParameterTable.h"

// Reaching a processor's parameters by ID or by their place in the parameter
// table, as the tests and benchmarks do.
namespace parameteraccess
{
inline juce::RangedAudioParameter& parameterWithId (juce::AudioProcessor& processor, const char* id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
            return *ranged;

    throw std::runtime_error (std::string ("no parameter ") + id);
}

// Sets a parameter in its own units through the host-notifying path.
inline void setParameter (juce::AudioProcessor& processor, const char* id, float value)
{
    auto& p = parameterWithId (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}
// The parameter as the plug-in's processor or a hosted instance of it lists
// it: hosts see the table's order.
inline juce::AudioProcessorParameter& parameterAt (juce::AudioProcessor& processor, ReverbParameter parameter)
{
    if (auto* found = processor.getParameters()[indexOf (parameter)])
        return *found;

    throw std::runtime_error (std::string ("no parameter ") + declarationOf (parameter).id);
}

// The 0..1 value a host sets for `value` in the parameter's own units.
inline float normalised (ReverbParameter parameter, double value)
{
    return static_cast<float> (normalisedValue (parameter, value));
}

// Sets a parameter as a host does, by its 0..1 value.
inline void setNormalised (juce::AudioProcessor& processor, ReverbParameter parameter, double normalised)
{
    parameterAt (processor, parameter).setValueNotifyingHost (static_cast<float> (normalised));
}

// Sets a parameter in its own units through the table's 0..1 mapping, as a host
// that knows only the normalised value does.
inline void setValue (juce::AudioProcessor& processor, ReverbParameter parameter, double value)
{
    setNormalised (processor, parameter, normalised (parameter, value));
}
} // namespace parameteraccess
