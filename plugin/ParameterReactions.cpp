#include "plugin/PluginProcessor.h"

#include "plugin/ToneLaw.h"

// The reactions decide (SettingReactions); the reverb, the user's file and the
// editor are told here. The reverb's worker reads the parameters when it
// builds, so it always builds the latest settings.
void EmberHollowReverbAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= parameterCount)
        return;

    const auto reaction = reactions.react (static_cast<ReverbParameter> (parameterIndex));

    if (reaction.pickBuiltIn)
        impulseFile.useBuiltIn();
    if (reaction.rebuild)
        reverb.requestResponse();
    if (reaction.retune)
        applyToneLaw();
    if (reaction.layout)
        requestEditorLayout();
}

// The cutoff of the remembered tone. Run again while another thread moves the
// remembered tone meanwhile, so the last cutoff stored is the latest one's.
void EmberHollowReverbAudioProcessor::applyToneLaw() noexcept
{
    for (;;)
    {
        const float tone = reactions.remembered().tone;
        const auto setting = toneSettingFor (tone);

        if (setting.filter == ToneSetting::Filter::lowPass)
            reverb.setToneCutoff (ToneStage::Selection::lowPass, setting.cutoffHz);
        else if (setting.filter == ToneSetting::Filter::highPass)
            reverb.setToneCutoff (ToneStage::Selection::highPass, setting.cutoffHz);

        if (reactions.remembered().tone == tone)
            return;
    }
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
