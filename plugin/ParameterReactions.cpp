#include "plugin/PluginProcessor.h"

#include <cmath>

#include "engine/RateFactors.h"
#include "plugin/ParameterTable.h"
#include "plugin/SteppedIntParameter.h"
#include "plugin/ToneLaw.h"

namespace
{
std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterDeclaration& declaration)
{
    const juce::ParameterID id { declaration.id, parameterVersionHint };

    if (! declaration.stepped)
        return std::make_unique<juce::AudioParameterFloat> (
            id, declaration.name,
            juce::NormalisableRange<float> (static_cast<float> (declaration.minimum), static_cast<float> (declaration.maximum),
                                            static_cast<float> (declaration.step)),
            static_cast<float> (declaration.defaultValue));

    juce::AudioParameterIntAttributes attributes;

    if (const auto valueText = declaration.valueText)
        attributes = attributes.withStringFromValueFunction ([valueText] (int value, int) { return juce::String (valueText (value)); });

    // Hosts step through the qualities and responses instead of sliding over them.
    return std::make_unique<SteppedIntParameter> (id, declaration.name, static_cast<int> (declaration.minimum),
                                                  static_cast<int> (declaration.maximum), static_cast<int> (declaration.defaultValue), attributes);
}

template <typename ParameterType>
ParameterType* parameterAt (const juce::AudioProcessor& processor, ReverbParameter parameter)
{
    return dynamic_cast<ParameterType*> (processor.getParameters()[indexOf (parameter)]);
}
} // namespace

void EmberHollowReverbAudioProcessor::addParameters()
{
    for (const auto& declaration : parameterTable)
        addParameter (createParameter (declaration).release());

    lengthParameter = parameterAt<juce::AudioParameterFloat> (*this, ReverbParameter::length);
    mixParameter = parameterAt<juce::AudioParameterFloat> (*this, ReverbParameter::mix);
    toneParameter = parameterAt<juce::AudioParameterFloat> (*this, ReverbParameter::tone);
    qualityParameter = parameterAt<juce::AudioParameterInt> (*this, ReverbParameter::quality);
    typeParameter = parameterAt<juce::AudioParameterInt> (*this, ReverbParameter::type);
}

static bool movedBeyondDeadBand (float value, float remembered)
{
    // The difference is taken in single precision and compared in double.
    return static_cast<double> (std::abs (value - remembered)) > 0.05;
}

void EmberHollowReverbAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= parameterCount)
        return;

    const auto changed = static_cast<ReverbParameter> (parameterIndex);

    if (changed == ReverbParameter::type || changed == ReverbParameter::quality)
    {
        const int type = juce::roundToInt (typeParameter->get());
        const int quality = juce::roundToInt (qualityParameter->get());

        if (type != lastType || quality != lastQuality)
        {
            requestReload();
            lastType = type;
            lastQuality = quality;
        }

        requestEditorLayout();
    }

    if (changed == ReverbParameter::length)
    {
        const float length = lengthParameter->get();

        if (movedBeyondDeadBand (length, lastLength))
        {
            requestReload();
            lastLength = length;
        }
    }

    if (changed == ReverbParameter::tone)
    {
        const float tone = toneParameter->get();

        if (movedBeyondDeadBand (tone, lastTone))
        {
            applyToneLaw (tone);
            lastTone = tone;
        }
    }
}

void EmberHollowReverbAudioProcessor::applyToneLaw (float tone)
{
    const auto setting = toneSettingFor (tone);

    if (setting.filter == ToneSetting::Filter::lowPass)
        lowPassCutoffHz.store (setting.cutoffHz);
    else if (setting.filter == ToneSetting::Filter::highPass)
        highPassCutoffHz.store (setting.cutoffHz);
}

// Before prepareToPlay there is nothing to build for: it builds for the
// settings it finds.
void EmberHollowReverbAudioProcessor::requestReload()
{
    if (preparedSetRateBlock.load() > 0)
        loader.request();
}

void EmberHollowReverbAudioProcessor::requestEditorLayout()
{
    ++layoutRequestCount;

    // This can run on the audio thread, where the editor may be closing on the
    // message thread at the same moment: rather than reach into the editor, leave
    // a flag that the open editor's timer collects (takeEditorLayoutRequest).
    editorLayoutRequested.store (true);
}
