#include "editor/KnobReadout.h"

#include "plugin/ParameterTable.h"
#include "plugin/ToneLaw.h"

namespace
{
juce::String seconds (float lengthValue)
{
    const auto s = lengthSeconds (lengthValue);
    // The parameter moves in 0.04 s steps: keep them visible below a second.
    return juce::String (s, s < 1.0 ? 2 : 1) + " s";
}

juce::String frequency (int hz)
{
    return hz < 1000 ? juce::String (hz) + " Hz" : juce::String (hz / 1000.0, 1) + " kHz";
}

juce::String toneFilter (float toneValue)
{
    const auto setting = toneSettingFor (toneValue);

    switch (setting.filter)
    {
        case ToneSetting::Filter::lowPass: return "LP " + frequency (setting.cutoffHz);
        case ToneSetting::Filter::highPass: return "HP " + frequency (setting.cutoffHz);
        case ToneSetting::Filter::none: break;
    }
    return "flat";
}
} // namespace

juce::String knobReadoutText (ReverbParameter parameter, float value)
{
    switch (parameter)
    {
        case ReverbParameter::length: return seconds (value);
        case ReverbParameter::mix: return juce::String (juce::roundToInt (value * 100.0f)) + " %";
        case ReverbParameter::tone: return toneFilter (value);
        case ReverbParameter::quality:
        case ReverbParameter::type: break;
    }
    return juce::String (value, 2);
}
