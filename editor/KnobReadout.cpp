/*
 * Picks a knob's text by the format in its parameter's declaration. Seconds and percent take their
 * unit from a declaration, while the tone filter's cutoff is written with its own Hz or kHz. A
 * parameter whose format is none falls through to the bare number with two decimals.
 */
#include "editor/KnobReadout.h"

#include "plugin/ToneLaw.h"

namespace
{
juce::String withUnit (const juce::String& number, const ParameterDeclaration& declaration)
{
    return number + " " + declaration.unit;
}

juce::String frequency (int hz)
{
    // 999 reads "999 Hz" and 1000 reads "1.0 kHz". Dividing by 1000.0 rather than 1000 keeps the
    // fraction, so 4200 reads "4.2 kHz".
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

juce::String secondsReadoutText (double seconds)
{
    // "length" moves in 0.04 s steps: keep them visible below a second.
    return withUnit (juce::String (seconds, seconds < 1.0 ? 2 : 1), declarationOf (ReverbParameter::length));
}

juce::String knobReadoutText (ReverbParameter parameter, float value)
{
    const auto& declaration = declarationOf (parameter);

    switch (declaration.readout)
    {
        case ReadoutFormat::seconds: return secondsReadoutText (lengthSeconds (value));
        case ReadoutFormat::percent: return withUnit (juce::String (juce::roundToInt (value * 100.0f)), declaration);
        case ReadoutFormat::toneFilter: return toneFilter (value);
        case ReadoutFormat::none: break;
    }
    return juce::String (value, 2);
}
