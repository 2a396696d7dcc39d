#include "plugin/PluginProcessor.h"

#include <cmath>

#include "engine/RateFactors.h"
#include "plugin/SteppedIntParameter.h"
#include "plugin/ToneLaw.h"

void EmberHollowReverbAudioProcessor::addParameters()
{
    auto length = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "length", 1 }, "Length", 0.01f, 1.0f, 0.5f);
    auto mix = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", 0.0f, 1.0f, 0.5f);
    auto tone = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tone", 1 }, "tone", 0.0f, 1.0f, 0.5f);
    // Hosts step through the qualities and responses instead of sliding over them.
    auto quality = std::make_unique<SteppedIntParameter> (juce::ParameterID { "quality", 1 }, "Quality", 1, 3, 2);
    auto type = std::make_unique<SteppedIntParameter> (juce::ParameterID { "type", 1 }, "type", 1, numTypes, 1,
                                                       juce::AudioParameterIntAttributes().withStringFromValueFunction (
                                                           [this] (int value, int maximumLength) { return typeToText (value, maximumLength); }));

    lengthParameter = length.get();
    mixParameter = mix.get();
    toneParameter = tone.get();
    qualityParameter = quality.get();
    typeParameter = type.get();

    addParameter (length.release());
    addParameter (mix.release());
    addParameter (tone.release());
    addParameter (quality.release());
    addParameter (type.release());
}

static bool movedBeyondDeadBand (float value, float remembered)
{
    // The difference is taken in single precision and compared in double.
    return static_cast<double> (std::abs (value - remembered)) > 0.05;
}

void EmberHollowReverbAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (getParameters()[parameterIndex]);

    if (parameter == nullptr)
        return;

    const auto& id = parameter->paramID;

    if (id == "type" || id == "quality")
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

    if (id == "length")
    {
        const float length = lengthParameter->get();

        if (movedBeyondDeadBand (length, lastLength))
        {
            requestReload();
            lastLength = length;
        }
    }

    if (id == "tone")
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

void EmberHollowReverbAudioProcessor::requestReload()
{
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
