#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

#include "editor/BypassFootswitch.h"
#include "editor/ForcePopupsInParentWindow.h"
#include "editor/ParameterKnob.h"
#include "editor/RetroLookAndFeel.h"
#include "plugin/ParameterTable.h"
#include "plugin/ReverbParameters.h"

class EmberHollowReverbAudioProcessor;

// The plug-in window. One control per processor parameter sits on a fixed
// 500 x 430 canvas that is scaled uniformly to the window and centred in it.
// There are no parameter attachments: a 33 ms timer copies the parameters into
// the controls, a knob writes its parameter at once, and a drop-down box only
// raises a flag that the next tick turns into a parameter write. Every write
// from the editor lies inside a change gesture, so hosts can record touch and
// latch automation from it: a knob's gesture spans the user's whole edit (a
// drag, a wheel step, a double-click reset to the default), any other write
// gets one of its own.
//
// The "BYPASS" footswitch asks the host to switch its own bypass (the one
// JUCE's wrapper adds); the "ON" lamp shows whether the audio path is bypassed,
// whoever switched it, and the timer follows it.
class EmberHollowReverbAudioProcessorEditor : public juce::AudioProcessorEditor,
                                              public juce::Timer,
                                              public juce::ComboBox::Listener,
                                              public juce::Slider::Listener
{
public:
    static constexpr int canvasWidth = 500;
    static constexpr int canvasHeight = 430;
    // About 30 ticks a second: a menu pick or a host's change shows within a
    // frame or two, at little cost while the window sits open.
    static constexpr int timerIntervalMs = 33;

    // `parameters` are the owner's, which outlive the editor.
    EmberHollowReverbAudioProcessorEditor (EmberHollowReverbAudioProcessor& owner, ReverbParameters& parameters);
    ~EmberHollowReverbAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;

private:
    void addKnob (ReverbParameter entry, juce::AudioParameterFloat& parameter);
    // The knob or the drop-down box of a parameter (null before it is added).
    juce::Component* controlOf (ReverbParameter parameter) const;
    // Index of the parameter a knob shows, or -1 for a slider that is none of them.
    int knobIndexOf (const juce::Slider& slider) const;
    // The knob's title below it, which turns into the value readout.
    void repaintTitleOf (const ParameterKnob& knob);
    void drawKnobTitles (juce::Graphics& g);
    juce::ComboBox& addComboBox (juce::AudioParameterInt& parameter);
    void fillTypeMenu (juce::ComboBox& box);
    void addComboBoxToCanvas (ReverbParameter entry, juce::ComboBox& box, juce::AudioParameterInt& parameter);

    // Parameter writes of the drop-down boxes, made by the timer.
    void writeComboSelections();
    // Silent copy of every parameter into its control, made by the timer.
    void showParameterValues();

    void switchHostBypass();
    // The lamp and the footswitch follow the host's bypass, checked by the timer.
    void showBypassState();
    void drawLamp (juce::Graphics& g);
    // A canvas area (in canvas units) in window pixels.
    juce::Rectangle<int> canvasToWindow (juce::Rectangle<float> canvasArea) const;

    juce::Component contentArea;
    juce::OwnedArray<ParameterKnob> sliders;
    juce::OwnedArray<juce::ComboBox> comboBoxes;
    juce::HyperlinkButton websiteLink;
    juce::HyperlinkButton donationLink;
    BypassFootswitch footswitch;
    RetroLookAndFeel retroLookAndFeel;
    ForcePopupsInParentWindow popupLookAndFeel;
    // The control of each parameter at the parameter's index: a knob or a
    // drop-down box, the other one null.
    std::array<ParameterKnob*, parameterCount> knobs {};
    std::array<juce::ComboBox*, parameterCount> menus {};

    // Whether the lamp is drawn lit, and whether the footswitch can switch.
    bool lampLit = true;
    bool footswitchSwitchable = false;
    juce::TooltipWindow tooltipWindow { this };

    bool comboSelectionPending = false;
    juce::Colour textColour { 0xffe4d6d6 };
    // The last id each drop-down box showed or sent, at its parameter's index.
    std::array<int, parameterCount> lastSelectedIds {};
    EmberHollowReverbAudioProcessor& processor;
    ReverbParameters& parameters;
    // The background picture, decoded and scaled to the canvas once: the canvas
    // has one size whatever the window's, so paint() only draws it.
    const juce::Image canvasPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmberHollowReverbAudioProcessorEditor)
};
