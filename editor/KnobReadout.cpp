#include "editor/KnobReadout.h"

#include "plugin/ToneLaw.h"

namespace
{
juce::String seconds (float lengthValue)
{
    const auto s = 4.0 * (double) lengthValue;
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

juce::String knobReadoutText (const juce::String& parameterId, float value)
{
    if (parameterId == "length")
        return seconds (value);
    if (parameterId == "mix")
        return juce::String (juce::roundToInt (value * 100.0f)) + " %";
    if (parameterId == "tone")
        return toneFilter (value);
    return juce::String (value, 2);
}
