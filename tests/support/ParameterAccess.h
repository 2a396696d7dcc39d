#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>
#include <string>

// Reaching a processor's parameters by ID, as the tests and benchmarks do.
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
} // namespace parameteraccess
