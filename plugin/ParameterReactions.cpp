#include "plugin/PluginProcessor.h"

#include <cmath>

#include "plugin/ParameterTable.h"
#include "plugin/ToneLaw.h"

namespace
{
bool movedBeyondDeadBand (ReverbParameter parameter, float value, float remembered)
{
    // The difference is taken in single precision and compared in double.
    return static_cast<double> (std::abs (value - remembered)) > declarationOf (parameter).deadBand;
}

bool differs (int value, int remembered) { return value != remembered; }
} // namespace

// A change of "type" or "quality" rebuilds when either moved, "length" when it
// moved beyond its dead band; "tone" retunes beyond its dead band; "mix" is
// read by every block. The remembered values are safe for two threads reacting
// at once (RememberedValue); the reverb's worker reads the parameters when it
// builds, so it always builds the latest settings.
void EmberHollowReverbAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= parameterCount)
        return;

    switch (static_cast<ReverbParameter> (parameterIndex))
    {
        case ReverbParameter::type:
        case ReverbParameter::quality:
        {
            const bool typeMoved = lastType.follow ([this] { return parameters.typeNumber(); }, differs);
            const bool qualityMoved = lastQuality.follow ([this] { return parameters.qualityNumber(); }, differs);

            // A new "type" is a built-in response: the file stays loaded, unused.
            if (typeMoved)
                impulseFile.useBuiltIn();

            if (typeMoved || qualityMoved)
                reverb.requestResponse();

            requestEditorLayout();
            break;
        }

        case ReverbParameter::length:
            if (lastLength.follow ([this] { return parameters.length.get(); },
                                   [] (float now, float remembered) { return movedBeyondDeadBand (ReverbParameter::length, now, remembered); }))
                reverb.requestResponse();
            break;

        case ReverbParameter::tone:
            if (lastTone.follow ([this] { return parameters.tone.get(); },
                                 [] (float now, float remembered) { return movedBeyondDeadBand (ReverbParameter::tone, now, remembered); }))
                applyToneLaw();
            break;

        case ReverbParameter::mix:
            break;
    }
}

// The cutoff of the remembered tone. Run again while another thread moves the
// remembered tone meanwhile, so the last cutoff stored is the latest one's.
void EmberHollowReverbAudioProcessor::applyToneLaw() noexcept
{
    for (;;)
    {
        const float tone = lastTone.get();
        const auto setting = toneSettingFor (tone);

        if (setting.filter == ToneSetting::Filter::lowPass)
            reverb.setToneCutoff (ToneStage::Selection::lowPass, setting.cutoffHz);
        else if (setting.filter == ToneSetting::Filter::highPass)
            reverb.setToneCutoff (ToneStage::Selection::highPass, setting.cutoffHz);

        if (lastTone.get() == tone)
            return;
    }
}

EmberHollowReverbAudioProcessor::RememberedSettings EmberHollowReverbAudioProcessor::getRememberedSettings() const noexcept
{
    return { lastType.get(), lastQuality.get(), lastLength.get(), lastTone.get() };
}

void EmberHollowReverbAudioProcessor::responseChanged()
{
    reverb.requestResponse();
    requestEditorLayout();
}

void EmberHollowReverbAudioProcessor::removeImpulseFile()
{
    if (impulseFile.remove())
        reverb.requestResponse();
    requestEditorLayout();
}

void EmberHollowReverbAudioProcessor::useImpulseFile()
{
    if (impulseFile.useFile())
        responseChanged();
}

void EmberHollowReverbAudioProcessor::useBuiltInResponse()
{
    if (impulseFile.useBuiltIn())
        responseChanged();
}

void EmberHollowReverbAudioProcessor::requestEditorLayout()
{
    ++layoutRequestCount;

    // This can run on the audio thread, where the editor may be closing on the
    // message thread at the same moment: rather than reach into the editor, leave
    // a flag that the open editor's timer collects (takeEditorLayoutRequest).
    editorLayoutRequested.store (true);
}
