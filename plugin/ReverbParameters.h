#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ReverbChain.h"
#include "plugin/ParameterTable.h"

// The processor's parameters by name, created from the parameter table
// and added to the processor in the table's order (which is how hosts index
// them). The processor owns them through its juce::AudioProcessor base; this
// holder only names them, with their own types.
class ReverbParameters
{
public:
    explicit ReverbParameters (juce::AudioProcessor& processor);

    juce::AudioParameterFloat& length;
    juce::AudioParameterFloat& mix;
    juce::AudioParameterFloat& tone;
    juce::AudioParameterInt& quality;
    juce::AudioParameterInt& type;
    juce::AudioParameterFloat& dwell;
    juce::AudioParameterFloat& predelay;
    juce::AudioParameterFloat& lowcut;
    juce::AudioParameterInt& crash;

    // The integer parameters as the engine uses them, rounded to the nearest whole number.
    int typeNumber() const { return juce::roundToInt (type.get()); }
    int qualityNumber() const { return juce::roundToInt (quality.get()); }

    // The player's controls as the engine takes them.
    emberhollow::ReverbChain::Controls controls() const;

    // The parameter at a table entry with its own type: a knob's (length,
    // mix, tone, dwell, pre-delay, low cut) or a menu's (quality, type); null
    // for an entry of another kind (crash is a trigger).
    juce::AudioParameterFloat* knobParameter (ReverbParameter parameter) noexcept;
    juce::AudioParameterInt* menuParameter (ReverbParameter parameter) noexcept;

    JUCE_DECLARE_NON_COPYABLE (ReverbParameters)
};
