#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "engine/Reverb.h"
#include "plugin/BypassCrossfade.h"
#include "plugin/ComparisonSlots.h"
#include "plugin/CrashTriggers.h"
#include "plugin/HostBypassSwitch.h"
#include "plugin/ImpulseFileSlot.h"
#include "plugin/RecalledPreset.h"
#include "plugin/ReverbParameters.h"
#include "plugin/SettingReactions.h"

// The object a host creates for each instance of the plug-in: parameters and
// their reactions, saved state, and the hand-off of settings and audio to the
// reverb (engine/Reverb.h, whose header says which thread may do what).
//
// Threads: the host's audio thread runs processBlock; parameter reactions run
// on whichever thread changed the parameter (the audio thread too, for host
// automation, and two threads at once when the editor and automation meet), so
// they only compare and set atomics and ask the reverb for a new response.
// The editor reads no fields of the processor: createEditor() hands it the
// parameter holder, and it collects layout requests through
// takeEditorLayoutRequest().
class EmberHollowReverbAudioProcessor : public juce::AudioProcessor,
                                        public juce::AudioProcessorListener,
                                        public juce::VST3ClientExtensions
{
public:
    EmberHollowReverbAudioProcessor();
    ~EmberHollowReverbAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass, which JUCE's wrapper owns: its dry signal, reached
    // through a short cross-fade so that switching does not click; the reverb
    // runs on unheard meanwhile (see BypassCrossfade.h).
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

    // One or two channels in and one or two out: the layouts the reverb runs.
    // Without an input there is nothing to reverberate, so a disabled input is
    // refused rather than accepted and answered with silence.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;

    // Asks the open editor, if any, to lay itself out again on its next tick.
    void requestEditorLayout();

    // Collected by the editor's timer: true once after each layout request.
    bool takeEditorLayoutRequest() noexcept { return editorLayoutRequested.exchange (false); }

    // What the reverb is running, for tests and diagnostics, with the last
    // failed build if any. Read it while the audio thread is not processing.
    using EngineStatus = emberhollow::Reverb::Status;
    EngineStatus getEngineStatus() const;

    // The settings a stage would be built with now.
    emberhollow::ConvolutionStage::Settings currentStageSettings() const { return reverb.currentStageSettings(); }

    // The settings the reactions last acted on (-1 before the first change or
    // prepareToPlay): a notification within their dead band changes nothing.
    using RememberedSettings = SettingReactions::Remembered;
    RememberedSettings getRememberedSettings() const noexcept { return reactions.remembered(); }

    // Whether the host bypasses the plug-in, as the audio thread last heard it
    // (from the wrapper's bypass: the host's button, automation, a restored
    // project or the editor's footswitch). False until the first block.
    bool isHostBypassed() const noexcept { return hostBypassed.load(); }
    HostBypassSwitch& getHostBypassSwitch() noexcept { return hostBypassSwitch; }

    // The user's own impulse response (ImpulseFileSlot says which thread may
    // call what). A loaded file is in use until a built-in response is picked:
    // in the editor, or by a change of "type" (host automation included); it
    // stays loaded, and in the saved state, until it is removed.
    void loadImpulseFile (const juce::File& file) { impulseFile.load (file); }
    void removeImpulseFile();
    void useImpulseFile();
    void useBuiltInResponse();
    ImpulseFileSlot::View getImpulseFileView() const { return impulseFile.getView(); }
    // Blocks until a file being loaded is in place or refused (tests, offline tools).
    void waitForImpulseFile() { impulseFile.waitUntilIdle(); }

    // Presets and the A/B comparison. Any thread but the audio thread (the host
    // changes programs and restores states on threads of its own); the calls
    // are serialised. The factory bank (FactoryPresets.h) is the program list:
    // a program change recalls one (after program 0, the defaults), and the current program is the recalled
    // factory preset (0, "Default", for any other).
    void recallFactoryPreset (int index);
    // The defaults of every parameter, as program 0 ("Default").
    void recallDefaults();
    static constexpr const char* defaultProgramName = "Default";
    // A preset file's bytes (a saved state of this plug-in): its settings and
    // file recalled under `name`, the A/B sides left as they are; or the reason
    // it is refused, with nothing changed.
    juce::String recallPreset (const juce::MemoryBlock& preset, const juce::String& name);
    // The settings and the user's file as a preset file holds them, under `name`.
    juce::MemoryBlock presetState (const juce::String& name);
    // After the current settings were saved as preset `name`: that is the
    // preset recalled now.
    void notePresetSaved (const juce::String& name);

    struct PresetView
    {
        juce::String name; // empty: no preset recalled
        bool edited = false;
        int comparisonSide = 0; // 0: A is shown, 1: B
    };
    PresetView getPresetView() const;
    void showComparisonSide (int side);
    void copyComparisonAToB();

    // Number of times the editor was asked to lay itself out again.
    int getLayoutRequestCount() const noexcept { return layoutRequestCount.load(); }

private:
    void applyToneLaw() noexcept;

    // Sets every parameter: to its value in `values`, or when missing there to
    // its default; `keep` (a state before versions) leaves one of the first five
    // as it is instead. A trigger always goes to rest.
    enum class Missing { takeDefault, keep };
    void applyValues (const SavedStateBlock::Values& values, Missing missing);
    void applySetting (const SavedStateBlock::Setting& setting);
    void recallBuiltIn (const SavedStateBlock::Values& values, const juce::String& name);
    SavedStateBlock::Values currentValues() const;
    SavedStateBlock::Contents stateContents();
    // Restores a saved state or a preset file: the reason it is refused, or empty.
    juce::String restoreState (const void* data, size_t size, bool withComparison);

    mutable juce::CriticalSection presetLock;
    RecalledPreset recalledPreset;
    ComparisonSlots comparison;
    emberhollow::Reverb::Block blockSettings() const noexcept;

    ReverbParameters parameters { *this };

    void runReverb (juce::AudioBuffer<float>& buffer);
    void collectKicks (const juce::MidiBuffer& midi, int numSamples) noexcept;
    void crossfadeBypass (juce::AudioBuffer<float>& buffer);

    SettingReactions reactions { parameters };

    void responseChanged();

    // Before the reverb, whose worker asks it for the response in use.
    ImpulseFileSlot impulseFile { [this] { responseChanged(); } };

    emberhollow::Reverb reverb { [this] { return emberhollow::Reverb::Response { parameters.typeNumber(), parameters.qualityNumber(), parameters.length.get(),
                                                       impulseFile.responseInUse() }; } };

    // The block's kicks, and where in the block runReverb's next part starts
    // (the bypass's fade runs the block in parts). Audio thread only.
    CrashTriggers kicks;
    int partStart = 0;

    BypassCrossfade bypassFade;
    std::atomic<bool> hostBypassed { false };
    HostBypassSwitch hostBypassSwitch;

    std::atomic<bool> editorLayoutRequested { false };
    std::atomic<int> layoutRequestCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmberHollowReverbAudioProcessor)
};
