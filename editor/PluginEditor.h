#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

#include <optional>

#include "editor/BypassFootswitch.h"
#include "editor/CrashPedal.h"
#include "editor/ResponseScreen.h"
#include "editor/ForcePopupsInParentWindow.h"
#include "editor/ImpulseMessageLine.h"
#include "editor/ParameterKnob.h"
#include "editor/PresetBar.h"
#include "editor/ResponseMenuBox.h"
#include "editor/RetroLookAndFeel.h"
#include "plugin/ImpulseFileSlot.h"
#include "plugin/ParameterTable.h"
#include "plugin/ReverbParameters.h"

class EmberHollowReverbAudioProcessor;

// The plug-in window. One control per processor parameter sits on a fixed
// 700 x 560 canvas that is scaled uniformly to the window and centred in it.
// The strip across the canvas' top, above the menus (topStripHeight), holds
// the preset bar (PresetBar).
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
// whoever switched it, and the timer follows it. The "CRASH" pedal kicks the
// tank through the "crash" parameter: pressed and let go, it is one gesture.
//
// The response screen draws the response in use (ResponseEnvelope): the timer
// notices a change of what shapes it (the stage's settings, tone, low cut,
// pre-delay) and, once the settings have rested for a few ticks, builds the
// picture here on the message thread; the audio thread takes no part.
//
// The user's own impulse response: the "type" box's menu loads a file (through
// a file chooser that never blocks), switches between it and the built-in
// responses and removes it (ResponseMenuBox); a file dropped anywhere on the
// window loads too. The processor reads files on a thread of its own, so the
// window never waits for one: the timer shows what became of it on the
// message line (ImpulseMessageLine) whenever the file's view changes.
class EmberHollowReverbAudioProcessorEditor : public juce::AudioProcessorEditor,
                                              public juce::FileDragAndDropTarget,
                                              public juce::Timer,
                                              public juce::ComboBox::Listener,
                                              public juce::Slider::Listener
{
public:
    static constexpr int canvasWidth = 700;
    static constexpr int canvasHeight = 560;
    static constexpr int topStripHeight = 44;
    // Below four fifths of the canvas the smallest labels ("ON", "BYPASS" in
    // the picture, the links, the knobs' end captions) shrink under 7 pixels
    // and stop reading: the window keeps to that, and to four times the canvas.
    static constexpr int smallestWidth = canvasWidth * 4 / 5;
    static constexpr int smallestHeight = canvasHeight * 4 / 5;
    static constexpr int largestWidth = canvasWidth * 4;
    static constexpr int largestHeight = canvasHeight * 4;
    // About 30 ticks a second: a menu pick or a host's change shows within a
    // frame or two, at little cost while the window sits open.
    static constexpr int timerIntervalMs = 33;

    // `parameters` are the owner's, which outlive the editor.
    EmberHollowReverbAudioProcessorEditor (EmberHollowReverbAudioProcessor& owner, ReverbParameters& parameters);
    ~EmberHollowReverbAudioProcessorEditor() override;

    // Where the message line sits on the canvas: on the face plate, under the
    // footswitch's label and clear of the screws.
    static juce::Rectangle<int> messageLineBounds() { return { 56, 432, 190, 44 }; }

    // The screen's picture as last built (tests).
    const emberhollow::ResponseEnvelope& shownResponse() const noexcept { return responseScreen.shown(); }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;

    // Any drop is taken (the first file of it): one the reader refuses says why
    // on the message line.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void addKnob (ReverbParameter entry, juce::AudioParameterFloat& parameter);
    // The knob or the drop-down box of a parameter (null before it is added).
    juce::Component* controlOf (ReverbParameter parameter) const;
    // Index of the parameter a knob shows, or -1 for a slider that is none of them.
    int knobIndexOf (const juce::Slider& slider) const;
    // The knob's title below it, which turns into the value readout.
    void repaintTitleOf (const ParameterKnob& knob);
    void drawKnobTitles (juce::Graphics& g);
    void drawKnobMarks (juce::Graphics& g);
    void drawVersionLine (juce::Graphics& g);
    // Where a value's mark sits beside its knob, on the canvas: out from the
    // knob's centre in the direction its pointer takes at that value.
    juce::Rectangle<float> knobMarkBox (ReverbParameter parameter, double value, const juce::String& text,
                                        const juce::Font& font) const;
    // Takes the box, styles it for the dark strip.
    juce::ComboBox& addComboBox (juce::ComboBox* box);
    void addComboBoxToCanvas (ReverbParameter entry, juce::ComboBox& box);

    // Parameter writes of the drop-down boxes, made by the timer.
    void writeComboSelections();
    // Silent copy of every parameter into its control, made by the timer.
    void showParameterValues();
    // The id a drop-down box should show: its parameter's value, or for "type"
    // the file's item while the file is in use.
    int shownIdOf (ReverbParameter parameter, const juce::AudioParameterInt& value) const;

    // The menu's file items; true when the pick was one of them.
    bool takeImpulseMenuAction (int id);
    void openImpulseFileChooser();
    void loadImpulseFile (const juce::File& file);
    // Takes the processor's view of the file when it changed: the menu's file
    // items and the message line.
    void followImpulseFile();
    void showImpulseMessage();
    // The file's line: what the slot says of a load, and for the file in use
    // what the reverb uses of it (also for a file a restored project brought).
    juce::String impulseMessageText() const;
    // Repaints now and on the next tick, after a window over this one closed.
    void repaintWholeWindow();

    void pressCrash();
    void releaseCrash();
    // Rebuilds the screen's picture once what shapes it has rested.
    void followResponse();

    void switchHostBypass();
    // The lamp and the footswitch follow the host's bypass, checked by the timer.
    void showBypassState();
    void drawLamp (juce::Graphics& g);
    // A canvas area (in canvas units) in window pixels.
    juce::Rectangle<int> canvasToWindow (juce::Rectangle<float> canvasArea) const;

    juce::Component contentArea;
    juce::OwnedArray<ParameterKnob> sliders;
    juce::OwnedArray<juce::ComboBox> comboBoxes;
    ResponseMenuBox* typeBox = nullptr;
    ImpulseMessageLine messageLine;
    std::unique_ptr<juce::FileChooser> fileChooser;
    ImpulseFileSlot::View impulseView;
    bool impulseViewTaken = false;
    // The name of the file this window last asked to load, which its messages name.
    juce::String requestedFileName;
    // The name of a file dragged over the window, empty while none is.
    juce::String hoveringFileName;
    juce::HyperlinkButton websiteLink;
    juce::HyperlinkButton donationLink;
    BypassFootswitch footswitch;
    CrashPedal crashPedal;
    ResponseScreen responseScreen;
    std::unique_ptr<PresetBar> presetBar;
    // What the screen's picture was built for, and ticks the latest change has rested.
    struct ResponseShape
    {
        emberhollow::ConvolutionStage::Settings settings;
        emberhollow::ResponseEnvelope::Path path;
        bool operator== (const ResponseShape& other) const noexcept;
    };
    std::optional<ResponseShape> shownShape, pendingShape;
    int pendingTicks = 0;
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
    bool wholeRepaintPending = false;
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
