#include "plugin/PresetRecall.h"

SavedStateBlock::Values factoryPresetValues (const FactoryPreset& preset, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    SavedStateBlock::Values values;
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // convertTo0to1 clamps: "lowcut" 0 is its lowest setting, off.
        const auto* setting = settingOf (preset, ranged->paramID.toStdString());
        const auto value = setting != nullptr ? ranged->convertTo0to1 (static_cast<float> (setting->value)) : ranged->getDefaultValue();
        values.emplace_back (ranged->paramID, static_cast<double> (value));
    }
    return values;
}

SavedStateBlock::Values currentParameterValues (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    SavedStateBlock::Values values;
    for (auto* parameter : parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            values.emplace_back (withId->paramID, static_cast<double> (withId->getValue()));
    return values;
}

int factoryPresetIndexOf (const juce::String& name)
{
    for (int k = 0; k < factoryPresetCount; ++k)
        if (name == factoryPresets[k].name)
            return k;
    return -1;
}
