#include "plugin/PluginProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
const juce::Identifier settingsTag { "EMBERHOLLOWSETTINGS" };
}

void EmberHollowReverbAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement settings (settingsTag);

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            settings.setAttribute (juce::Identifier (withId->paramID), static_cast<double> (withId->getValue()));

    copyXmlToBinary (settings, destData);
}

void EmberHollowReverbAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that does not unwrap to XML is ignored as a whole.
    if (data == nullptr)
        return;

    const auto settings = getXmlFromBinary (data, sizeInBytes);

    if (settings == nullptr)
        return;

    if (settings->hasTagName (settingsTag.toString()))
    {
        std::vector<std::pair<juce::AudioProcessorParameterWithID*, float>> restored;

        for (auto* parameter : getParameters())
        {
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            {
                const auto value = settings->getDoubleAttribute (withId->paramID, static_cast<double> (withId->getValue()));

                // A value that is not a number would poison the parameter: such a
                // block is rejected whole, like any other unreadable state.
                if (! std::isfinite (value))
                    return;

                restored.emplace_back (withId, juce::jlimit (0.0f, 1.0f, static_cast<float> (value)));
            }
        }

        for (auto& [parameter, value] : restored)
            parameter->setValueNotifyingHost (value);
    }

    requestEditorLayout();
}
