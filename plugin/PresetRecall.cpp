/*
 * Turns factory presets and live parameters into lists of IDs with 0..1 values, and finds a
 * factory preset's index by its name.
 */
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
        // The preset stores units, so its value goes through the parameter's own range;
        // getDefaultValue() is already 0..1 and must not be converted again.
        const auto value = setting != nullptr ? ranged->convertTo0to1 (static_cast<float> (valueInUnits (*setting))) : ranged->getDefaultValue();
        values.emplace_back (ranged->paramID, static_cast<double> (value));
    }
    return values;
}

SavedStateBlock::Values currentParameterValues (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    SavedStateBlock::Values values;
    // Table and parameters are paired by index alone, so parameters added in another order would
    // be saved under the wrong IDs.
    for (int k = 0; k < parameterCount && k < parameters.size(); ++k)
        if (! parameterTable[k].momentary)
            values.emplace_back (parameterTable[k].id, static_cast<double> (parameters[k]->getValue()));
    return values;
}

int factoryPresetIndexOf (const juce::String& name)
{
    for (int k = 0; k < factoryPresetCount; ++k)
        if (name == factoryPresets[k].name)
            return k;
    return -1;
}
