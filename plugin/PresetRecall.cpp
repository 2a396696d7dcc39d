#include "plugin/PresetRecall.h"

#include "plugin/ParameterTable.h"

SavedStateBlock::Values factoryPresetValues (const FactoryPreset& preset, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    SavedStateBlock::Values values;
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto* setting = settingOf (preset, ranged->paramID.toStdString());
        const auto value = setting != nullptr ? ranged->convertTo0to1 (static_cast<float> (valueInUnits (*setting))) : ranged->getDefaultValue();
        values.emplace_back (ranged->paramID, static_cast<double> (value));
    }
    return values;
}

SavedStateBlock::Values currentParameterValues (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // A trigger (crash) is no setting: it is neither saved nor compared.
    const auto isTrigger = [] (const juce::String& id)
    {
        for (const auto& declaration : parameterTable)
            if (declaration.momentary && id == declaration.id)
                return true;
        return false;
    };

    SavedStateBlock::Values values;
    for (auto* parameter : parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && ! isTrigger (withId->paramID))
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
