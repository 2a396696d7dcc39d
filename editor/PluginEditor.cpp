#include "editor/PluginEditor.h"

#include "plugin/ParameterText.h"
#include "editor/PanelGeometry.h"
#include "editor/PilotLamp.h"
#include "editor/QualityTooltip.h"
#include "editor/ResponseUse.h"
#include "plugin/ImpulseResponseGroups.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginProcessor.h"
#include "plugin/ToneLaw.h"

#include "EditorBinaryData.h"

using namespace emberhollow;

namespace
{
// Maps canvas units to window pixels. The scale comes first, so dx and dy are in window pixels: x
// lands at x * scale + dx.
struct CanvasPlacement
{
    float scale, dx, dy;

    juce::AffineTransform transform() const { return juce::AffineTransform::scale (scale).translated (dx, dy); }
};

// Uniform scale of the canvas into a W x H window, centred.
CanvasPlacement placeCanvas (int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto sx = w / (float) EmberHollowReverbAudioProcessorEditor::canvasWidth;
    const auto sy = h / (float) EmberHollowReverbAudioProcessorEditor::canvasHeight;
    // The smaller ratio lets the whole canvas fit, with bars on the other axis. A 500 x 430 canvas
    // in a 1000 x 430 window has ratios 2 and 1, so it is drawn at scale 1 with 250 pixels free on
    // each side.
    const auto s = sx <= sy ? sx : sy;
    return { s,
             (w - (float) (int) (s * (float) EmberHollowReverbAudioProcessorEditor::canvasWidth)) * 0.5f,
             (h - (float) (int) (s * (float) EmberHollowReverbAudioProcessorEditor::canvasHeight)) * 0.5f };
}

// Run once, in the constructor. One pixel of the result is one canvas unit, so paint() can draw it
// at the origin with no scaling of its own.
juce::Image backgroundScaledToCanvas()
{
    return juce::ImageCache::getFromMemory (EditorBinaryData::background_png, EditorBinaryData::background_pngSize)
        .rescaled (EmberHollowReverbAudioProcessorEditor::canvasWidth, EmberHollowReverbAudioProcessorEditor::canvasHeight,
                   juce::Graphics::highResamplingQuality);
}

struct Caption
{
    // The box is in canvas units, like the boxes from controlBounds().
    juce::String text;
    juce::Rectangle<int> box;
    juce::Justification justification;
};

// Where each knob sits: two rows of three in the picture's knob panel, the
// player's controls above, the response's below.
constexpr int knobColumn[] = { 380, 484, 588 };
constexpr int knobRow[] = { 210, 360 };

juce::Rectangle<int> knobAt (int column, int row)
{
    return { knobColumn[column] - 50, knobRow[row] - 50, 100, 100 };
}

// The captions at the ends of a knob's travel, left and right below it.
Caption leftEnd (int column, int row, const juce::String& text)
{
    return { text, knobAt (column, row).translated (-65, 85).withHeight (20), juce::Justification::topRight };
}

Caption rightEnd (int column, int row, const juce::String& text)
{
    return { text, knobAt (column, row).translated (65, 85).withHeight (20), juce::Justification::topLeft };
}

// Small captions at the ends of each knob's travel.
const Caption knobCaptions[] = {
    leftEnd (0, 0, "0"),     rightEnd (0, 0, "10"),
    leftEnd (1, 0, "0"),     rightEnd (1, 0, "250ms"),
    leftEnd (2, 0, "off"),   rightEnd (2, 0, "1k"),
    leftEnd (0, 1, "0s"),    rightEnd (0, 1, juce::String (maxImpulseSeconds) + "s"),
    leftEnd (1, 1, "dark"),  rightEnd (1, 1, "bright"),
    leftEnd (2, 1, "dry"),   rightEnd (2, 1, "wet"),
};

// A value named beside a knob, painted where the knob's pointer stands at that
// value: the mix knob's skew puts its 50 % well past the top.
struct KnobMark
{
    ReverbParameter parameter;
    double value;
    juce::String text;
};

const KnobMark knobMarks[] = {
    { ReverbParameter::length, 0.5, juce::String (maxImpulseSeconds / 2) + "s" },
    { ReverbParameter::mix, 0.5, "50%" },
};

// The knob's ring, and the gap a mark keeps from it, in canvas units.
constexpr float knobRingRadius = 38.0f;
constexpr float markGap = 3.0f;

// Each knob's title; while the knob is hovered or dragged its value readout
// takes the title's place.
struct KnobTitle
{
    ReverbParameter parameter;
    Caption caption;
};

KnobTitle titleAt (ReverbParameter parameter, int column, int row, const char* text)
{
    return { parameter, { text, knobAt (column, row).translated (0, 100).withHeight (20), juce::Justification::centredTop } };
}

const KnobTitle knobTitles[] = {
    titleAt (ReverbParameter::dwell, 0, 0, "Dwell"),     titleAt (ReverbParameter::predelay, 1, 0, "Pre-delay"),
    titleAt (ReverbParameter::lowcut, 2, 0, "Low cut"),  titleAt (ReverbParameter::length, 0, 1, "Length"),
    titleAt (ReverbParameter::tone, 1, 1, "Tone"),       titleAt (ReverbParameter::mix, 2, 1, "Mix"),
};

// Gives a pointer into the static table, or null for a parameter without a title, such as the two
// menus' parameters.
const Caption* titleCaptionOf (ReverbParameter parameter)
{
    for (const auto& title : knobTitles)
        if (parameter == title.parameter)
            return &title.caption;
    return nullptr;
}

// The whole "Visit <domain>" in the link's 140 units, less the button's margins:
// the hyperlink's own 14-unit font cut it off.
juce::Font websiteLinkFont() { return { 12.5f, juce::Font::underlined }; }

void drawCaption (juce::Graphics& g, const Caption& caption)
{
    g.drawFittedText (caption.text, caption.box, caption.justification, 1, 0.0f);
}

// Where the file chooser opens: the folder of the last file loaded in this
// session, by any instance (message thread only).
juce::File& lastImpulseFolder()
{
    static juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder;
}

// The version line's ink on the wood, and its shadow: the nameplate's.
const juce::Colour woodInk { 0xfff1e2c4 };
const juce::Colour woodShadow { 0xc0140a03 };

// The frame shown while a file is dragged over the window, the lamp's warm glow.
const juce::Colour dropHighlight { 0xffffa640 };

// The menus' row, under the strip left free at the top, and their captions above it.
constexpr int menuRowY = EmberHollowReverbAudioProcessorEditor::topStripHeight + 24;
constexpr int captionRowY = menuRowY - 20;

juce::Rectangle<int> controlBounds (ReverbParameter parameter)
{
    switch (parameter)
    {
        case ReverbParameter::dwell: return knobAt (0, 0);
        case ReverbParameter::predelay: return knobAt (1, 0);
        case ReverbParameter::lowcut: return knobAt (2, 0);
        case ReverbParameter::length: return knobAt (0, 1);
        case ReverbParameter::tone: return knobAt (1, 1);
        case ReverbParameter::mix: return knobAt (2, 1);
        case ReverbParameter::quality: return { 177, menuRowY, 70, 20 };
        case ReverbParameter::type: return { 25, menuRowY, 142, 20 };
        case ReverbParameter::crash: break; // the pedal
    }
    return {};
}

void configureLink (juce::HyperlinkButton& link, juce::Rectangle<int> bounds, const juce::URL& url,
                    const juce::String& text, juce::Colour colour)
{
    link.setBounds (bounds);
    link.setURL (url);
    link.setButtonText (text);
    link.setJustificationType (juce::Justification::topRight);
    link.setColour (juce::HyperlinkButton::textColourId, colour);
}
} // namespace

EmberHollowReverbAudioProcessorEditor::EmberHollowReverbAudioProcessorEditor (EmberHollowReverbAudioProcessor& owner,
                                                                              ReverbParameters& ownersParameters)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      parameters (ownersParameters),
      canvasPicture (backgroundScaledToCanvas())
{
    lastSelectedIds.fill (-1);

    for (const auto& declaration : parameterTable)
    {
        if (auto* knobParameter = parameters.knobParameter (declaration.parameter))
        {
            addKnob (declaration.parameter, *knobParameter);
        }
        else if (auto* menuParameter = parameters.menuParameter (declaration.parameter))
        {
            if (declaration.parameter == ReverbParameter::type)
            {
                typeBox = new ResponseMenuBox (menuParameter->paramID, menuParameter->getRange().getEnd());
                addComboBox (typeBox);
            }
            else
            {
                auto& box = addComboBox (new juce::ComboBox (menuParameter->paramID));
                for (int quality = 1; quality <= menuParameter->getRange().getEnd(); ++quality)
                    box.addItem (parameterText (ReverbParameter::quality, quality), quality);
                box.setTooltip (qualityTooltipText());
            }

            addComboBoxToCanvas (declaration.parameter, *comboBoxes.getLast());
        }
    }

    messageLine.setName ("impulse message");
    contentArea.addAndMakeVisible (messageLine);

    crashPedal.placeOnCanvas (canvasWidth, canvasHeight);
    crashPedal.onPress = [this] { pressCrash(); };
    crashPedal.onRelease = [this] { releaseCrash(); };
    contentArea.addAndMakeVisible (crashPedal);

    responseScreen.setBounds (panelgeometry::responseScreen.transformedBy (panelgeometry::pictureToCanvas (canvasWidth, canvasHeight))
                                  .getSmallestIntegerContainer());
    contentArea.addAndMakeVisible (responseScreen);

    footswitch.placeOnCanvas (canvasWidth, canvasHeight);
    footswitch.onClick = [this] { switchHostBypass(); };
    contentArea.addAndMakeVisible (footswitch);
    lampLit = ! processor.isHostBypassed();
    footswitchSwitchable = processor.getHostBypassSwitch().canSwitch();
    footswitch.setSwitchable (footswitchSwitchable);

    websiteLink.setFont (websiteLinkFont(), false, juce::Justification::topRight);
    contentArea.addAndMakeVisible (donationLink);
    setResizable (true, true);
    setResizeLimits (smallestWidth, smallestHeight, largestWidth, largestHeight);
    setSize (canvasWidth, canvasHeight);
    contentArea.addAndMakeVisible (websiteLink);
    presetBar = std::make_unique<PresetBar> (processor, popupLookAndFeel);
    presetBar->setBounds (0, (topStripHeight - PresetBar::height) / 2, canvasWidth, PresetBar::height);
    contentArea.addAndMakeVisible (*presetBar);
    contentArea.setBounds (0, 0, canvasWidth, canvasHeight);
    addAndMakeVisible (contentArea);

    // Requests made while no editor was open are not this editor's business.
    processor.takeEditorLayoutRequest();
    followImpulseFile();
    showParameterValues();
    followResponse();
    startTimer (timerIntervalMs);
}

EmberHollowReverbAudioProcessorEditor::~EmberHollowReverbAudioProcessorEditor()
{
    // The look-and-feel members die before the controls that use them.
    presetBar.reset();
    for (auto* slider : sliders)
        slider->setLookAndFeel (nullptr);
    for (auto* box : comboBoxes)
        box->setLookAndFeel (nullptr);
}

void EmberHollowReverbAudioProcessorEditor::addKnob (ReverbParameter entry, juce::AudioParameterFloat& parameter)
{
    auto* slider = sliders.add (new ParameterKnob (parameter.paramID));
    // An interval of 0 leaves the knob continuous; it does not snap to steps.
    slider->setRange (parameter.range.start, parameter.range.end, 0.0);
    // The default comes as 0 to 1 and is converted to the knob's own units. The cast goes through
    // the base class because AudioParameterFloat makes its getDefaultValue() private.
    slider->setDoubleClickReturnValue (true, parameter.convertFrom0to1 (static_cast<juce::AudioProcessorParameter&> (parameter).getDefaultValue()));
    // These open and close the gesture around a drag; sliderValueChanged() relies on that and adds
    // none of its own while the knob is being edited.
    slider->onEditStarted = [&parameter] { parameter.beginChangeGesture(); };
    slider->onEditEnded = [&parameter] { parameter.endChangeGesture(); };
    slider->onReadoutShownChanged = [this, slider] { repaintTitleOf (*slider); };
    slider->setSkewFactor (declarationOf (entry).knobSkew, false);
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 20);
    slider->setLookAndFeel (&retroLookAndFeel);
    // The message this posts arrives after addListener(). sliderValueChanged() then compares knob
    // and parameter and writes nothing if they are equal.
    slider->setValue (parameter.get(), juce::sendNotificationAsync);
    slider->addListener (this);
    contentArea.addAndMakeVisible (slider);
    // The slot has to be the parameter's own index: sliderValueChanged() and repaintTitleOf() cast
    // the slot found for a knob back to a ReverbParameter.
    knobs[(size_t) indexOf (entry)] = slider;
}

juce::ComboBox& EmberHollowReverbAudioProcessorEditor::addComboBox (juce::ComboBox* newBox)
{
    auto* box = comboBoxes.add (newBox);
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ("None");
    box->setTextWhenNoChoicesAvailable ("(no choices)");
    box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff1b1b1e));
    box->setColour (juce::ComboBox::textColourId, textColour);
    box->setColour (juce::ComboBox::outlineColourId, textColour);
    box->setColour (juce::ComboBox::arrowColourId, textColour);
    box->setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (0xff9e9e9e));
    box->setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff9e9e9e));
    box->setLookAndFeel (&popupLookAndFeel);
    return *box;
}

// The box shows its value from the first showParameterValues(), which the
// constructor runs: no notification, so nothing is written back.
void EmberHollowReverbAudioProcessorEditor::addComboBoxToCanvas (ReverbParameter entry, juce::ComboBox& box)
{
    box.addListener (this);
    // Filed by parameter index like the knobs. A parameter fills a slot in one of the two arrays,
    // never both, and controlOf() looks in both.
    menus[(size_t) indexOf (entry)] = &box;
    contentArea.addAndMakeVisible (box);
}

void EmberHollowReverbAudioProcessorEditor::resized()
{
    // Control bounds are in canvas units and do not depend on the window's size; the transform on
    // contentArea does the scaling.
    for (const auto& declaration : parameterTable)
        if (auto* control = controlOf (declaration.parameter))
            control->setBounds (controlBounds (declaration.parameter));

    messageLine.setBounds (messageLineBounds());
    contentArea.setTransform (placeCanvas (getWidth(), getHeight()).transform());
}

void EmberHollowReverbAudioProcessorEditor::timerCallback()
{
    // The processor's requests (type or quality changed, state restored) may come
    // from the audio thread; they are collected here, on the message thread.
    if (processor.takeEditorLayoutRequest())
        resized();

    if (comboSelectionPending)
    {
        writeComboSelections();
        comboSelectionPending = false;
    }

    if (wholeRepaintPending)
    {
        wholeRepaintPending = false;
        repaint();
    }

    followImpulseFile();
    showParameterValues();
    // "length" or the response may have changed what the file's line says.
    showImpulseMessage();
    showBypassState();
    crashPedal.releaseIfKeyed();
    followResponse();
    presetBar->refresh();
}

bool EmberHollowReverbAudioProcessorEditor::ResponseShape::operator== (const ResponseShape& other) const noexcept
{
    return settings == other.settings && path.tone == other.path.tone && path.lowPassHz == other.path.lowPassHz
        && path.highPassHz == other.path.highPassHz && path.lowCutHz == other.path.lowCutHz && path.preDelaySeconds == other.path.preDelaySeconds;
}

// A drag of "length" or "low cut" changes the shape on every tick: the picture
// is built once the shape has rested for a few ticks, not at each step.
void EmberHollowReverbAudioProcessorEditor::followResponse()
{
    constexpr int restingTicks = 3;
    const auto controls = parameters.controls();
    const auto tone = toneSettingFor (parameters.tone.get());

    ResponseShape shape;
    shape.settings = processor.currentStageSettings();
    shape.settings.maximumBlockSize = 0; // the picture does not depend on it
    shape.path.tone = tone.filter == ToneSetting::Filter::lowPass ? ToneStage::Selection::lowPass
                    : tone.filter == ToneSetting::Filter::highPass ? ToneStage::Selection::highPass
                                                                    : ToneStage::Selection::none;
    (shape.path.tone == ToneStage::Selection::lowPass ? shape.path.lowPassHz : shape.path.highPassHz) = tone.cutoffHz > 0 ? tone.cutoffHz : 10;
    shape.path.lowCutHz = controls.lowCutHz;
    shape.path.preDelaySeconds = controls.preDelaySeconds;

    if (shownShape && *shownShape == shape)
        return;

    if (! pendingShape || ! (*pendingShape == shape))
    {
        pendingShape = shape;
        pendingTicks = 0;
    }

    if (++pendingTicks < restingTicks && shownShape)
        return;

    responseScreen.show (ResponseEnvelope::of (shape.settings, shape.path));
    shownShape = shape;
    pendingShape.reset();
}

void EmberHollowReverbAudioProcessorEditor::pressCrash()
{
    parameters.crash.beginChangeGesture();
    parameters.crash.setValueNotifyingHost (1.0f);
}

void EmberHollowReverbAudioProcessorEditor::releaseCrash()
{
    parameters.crash.setValueNotifyingHost (0.0f);
    parameters.crash.endChangeGesture();
}

void EmberHollowReverbAudioProcessorEditor::repaintWholeWindow()
{
    // Now and once more on the next tick: a closing dialog may leave its
    // picture on the window after its callback has run, and not every host or
    // window manager sends the window an exposure for it.
    repaint();
    wholeRepaintPending = true;
}

void EmberHollowReverbAudioProcessorEditor::switchHostBypass()
{
    // Only asks for the change. The lamp follows from showBypassState() once the processor reports
    // the new state.
    processor.getHostBypassSwitch().switchTo (! processor.isHostBypassed());
}

void EmberHollowReverbAudioProcessorEditor::showBypassState()
{
    const bool lit = ! processor.isHostBypassed();
    if (lit != lampLit)
    {
        lampLit = lit;
        // Repaints just the lamp, from picture to canvas to window. With the window at canvas size
        // the glow's 44 x 44 picture units come to a 37 x 37 pixel area at (62, 216), margin
        // included.
        repaint (canvasToWindow (PilotLamp::litArea().transformedBy (panelgeometry::pictureToCanvas (canvasWidth, canvasHeight))));
    }

    // The host may hand over its component handler after the window opened.
    const bool switchable = processor.getHostBypassSwitch().canSwitch();
    if (switchable != footswitchSwitchable)
    {
        footswitchSwitchable = switchable;
        footswitch.setSwitchable (switchable);
    }
}

juce::Rectangle<int> EmberHollowReverbAudioProcessorEditor::canvasToWindow (juce::Rectangle<float> canvasArea) const
{
    // Rounded outwards, then one pixel more for the soft edges of what is drawn there.
    return canvasArea.transformedBy (placeCanvas (getWidth(), getHeight()).transform()).getSmallestIntegerContainer().expanded (1);
}

void EmberHollowReverbAudioProcessorEditor::drawLamp (juce::Graphics& g)
{
    // The picture shows the lamp dark.
    if (! lampLit)
        return;

    // Puts the transform back on return; the captions paint() draws next are in canvas units, not
    // the picture's.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (panelgeometry::pictureToCanvas (canvasWidth, canvasHeight));
    PilotLamp::drawLit (g);
}

void EmberHollowReverbAudioProcessorEditor::writeComboSelections()
{
    // One pending flag serves all the menus, so each is checked here against its last known id to
    // find the one that was changed.
    for (const auto& declaration : parameterTable)
    {
        const auto i = (size_t) indexOf (declaration.parameter);
        auto* box = menus[i];
        auto* parameter = parameters.menuParameter (declaration.parameter);
        if (box == nullptr || parameter == nullptr)
            continue;

        const int id = box->getSelectedId();
        auto& lastId = lastSelectedIds[i];

        // The file's items act when picked (takeImpulseMenuAction).
        if (id == lastId || (box == typeBox && ! typeBox->isBuiltIn (id)))
            continue;

        // A pick is one gesture; one that changes nothing is not sent at all.
        if (juce::roundToInt (parameter->get()) != id)
        {
            parameter->beginChangeGesture();
            *parameter = id;
            parameter->endChangeGesture();
        }
        // Recorded even when the parameter already had the value. With a file in use and "type" at
        // 3, picking 3 sends no gesture, but the id still moves from the file's item to 3 and the
        // built-in response is switched on below.
        lastId = id;

        // A built-in response picked while the file was in use: a new "type"
        // has switched already, the one already set switches here.
        if (box == typeBox)
            processor.useBuiltInResponse();
    }
}

void EmberHollowReverbAudioProcessorEditor::showParameterValues()
{
    for (const auto& declaration : parameterTable)
    {
        const auto i = (size_t) indexOf (declaration.parameter);
        if (auto* knob = knobs[i])
        {
            auto* parameter = parameters.knobParameter (declaration.parameter);
            if (parameter == nullptr)
                continue;

            // Compared before setValue() makes the two equal.
            const auto moved = knob->getValue() != (double) parameter->get();
            // Without a notification, a value that came from the host is not treated as an edit
            // and sent back.
            knob->setValue (parameter->get(), juce::dontSendNotification);

            // Automation moving a hovered knob moves its readout too.
            if (moved && knob->showsReadout())
                repaintTitleOf (*knob);
        }
        else if (auto* box = menus[i])
        {
            auto* parameter = parameters.menuParameter (declaration.parameter);
            if (parameter == nullptr)
                continue;

            auto& lastId = lastSelectedIds[i];
            const int value = shownIdOf (declaration.parameter, *parameter);

            // Compared with the last known id, not with the box's selection, so a pick still
            // waiting for the timer is not undone while the parameter stays the same.
            if (value != lastId)
            {
                box->setSelectedId (value, juce::dontSendNotification);
                lastId = value;
            }
        }
    }
}

int EmberHollowReverbAudioProcessorEditor::shownIdOf (ReverbParameter parameter, const juce::AudioParameterInt& value) const
{
    // While a file is in use the type box shows the file's item, though the parameter keeps its
    // built-in number. That number is what the box returns to when the file is no longer used.
    if (parameter == ReverbParameter::type && typeBox != nullptr && impulseView.fileInUse && typeBox->getFileName().isNotEmpty())
        return typeBox->fileItemId();

    return juce::roundToInt (value.get());
}

void EmberHollowReverbAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // The file's items are dealt with at once. They are no parameter values and must not reach
    // writeComboSelections().
    if (box == typeBox && takeImpulseMenuAction (box->getSelectedId()))
        return;

    comboSelectionPending = true;
}

bool EmberHollowReverbAudioProcessorEditor::takeImpulseMenuAction (int id)
{
    // A reference, because choosing the file's item below updates the stored id.
    auto& lastId = lastSelectedIds[(size_t) indexOf (ReverbParameter::type)];

    if (id == typeBox->loadItemId())
    {
        // An action, not a choice: the box keeps showing the response in use.
        typeBox->setSelectedId (lastId, juce::dontSendNotification);
        openImpulseFileChooser();
        return true;
    }

    if (id == typeBox->removeItemId())
    {
        // Once the file name has changed, followImpulseFile() fills the menu again and resets the
        // last id to -1, so showParameterValues() selects the response now in use without waiting
        // for the timer.
        processor.removeImpulseFile();
        followImpulseFile();
        showParameterValues();
        return true;
    }

    if (id == typeBox->fileItemId())
    {
        // Recorded first, so the next showParameterValues() leaves the box alone if the file is in
        // use. If it is not, the ids differ and the box goes back to the parameter's response.
        lastId = id;
        processor.useImpulseFile();
        followImpulseFile();
        return true;
    }

    // A built-in response: comboBoxChanged() leaves it to the timer.
    return false;
}

void EmberHollowReverbAudioProcessorEditor::openImpulseFileChooser()
{
    // Asynchronous: the host's window and the audio carry on while it is open.
    // The chooser is this window's, so closing the window closes it too.
    fileChooser = std::make_unique<juce::FileChooser> ("Load impulse response", lastImpulseFolder(),
                                                       "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser)
                              {
                                  repaintWholeWindow();
                                  const auto file = chooser.getResult();
                                  if (file != juce::File())
                                      loadImpulseFile (file);
                              });
}

void EmberHollowReverbAudioProcessorEditor::loadImpulseFile (const juce::File& file)
{
    // Kept apart from the view's file name: a message about a file that was refused may name this
    // one, and showImpulseMessage() passes both names on to be shortened.
    requestedFileName = file.getFileName();
    lastImpulseFolder() = file.getParentDirectory();
    processor.loadImpulseFile (file);
    // Shows the processor's first answer now instead of at the next tick; later ones arrive
    // through the timer.
    followImpulseFile();
}

void EmberHollowReverbAudioProcessorEditor::followImpulseFile()
{
    auto view = processor.getImpulseFileView();
    // An unchanged revision means nothing to show. The flag lets the first call through even if
    // the processor's revision equals the one impulseView started with.
    if (impulseViewTaken && view.revision == impulseView.revision)
        return;

    impulseView = std::move (view);
    impulseViewTaken = true;

    if (typeBox != nullptr)
    {
        // Only a new name fills the menu again, because that costs the box its selection.
        if (impulseView.fileName != typeBox->getFileName())
        {
            typeBox->showFile (impulseView.fileName);
            // The menu was filled again: the next showParameterValues() selects.
            lastSelectedIds[(size_t) indexOf (ReverbParameter::type)] = -1;
        }

        // The whole name, which a long one's box cuts short.
        typeBox->setTooltip (impulseView.fileInUse ? impulseView.fileName : juce::String());
    }

    showImpulseMessage();
}

void EmberHollowReverbAudioProcessorEditor::showImpulseMessage()
{
    if (hoveringFileName.isNotEmpty())
        messageLine.show ("Drop to load " + hoveringFileName, false, { hoveringFileName });
    else
        messageLine.show (impulseMessageText(), impulseView.messageIsProblem, { impulseView.fileName, requestedFileName });
}

juce::String EmberHollowReverbAudioProcessorEditor::impulseMessageText() const
{
    const auto& view = impulseView;
    if (view.loading || view.messageIsProblem || view.fileName.isEmpty())
        return view.message;

    // The slot's line names a load of this session; a restored project's file
    // has none, and is named all the same.
    const auto lead = view.message.isNotEmpty() ? "Loaded " + view.fileName : view.fileName;
    if (! view.fileInUse)
        return lead;

    return lead + ": " + ResponseUse::of (processor.currentStageSettings()).describe();
}

bool EmberHollowReverbAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Files are not sorted out by extension here; of several, the first is the one loaded.
    return ! files.isEmpty();
}

void EmberHollowReverbAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    // isInterestedInFileDrag() turns down an empty list, so there is a first file.
    hoveringFileName = juce::File (files[0]).getFileName();
    showImpulseMessage();
    repaint();
}

void EmberHollowReverbAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    hoveringFileName.clear();
    showImpulseMessage();
    repaint();
}

void EmberHollowReverbAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    hoveringFileName.clear();
    repaintWholeWindow();
    if (! files.isEmpty())
        loadImpulseFile (juce::File (files[0]));
    showImpulseMessage();
}

void EmberHollowReverbAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (hoveringFileName.isEmpty())
        return;

    // A lit frame round the whole unit: let go anywhere and the file loads.
    g.addTransform (placeCanvas (getWidth(), getHeight()).transform());
    const auto canvas = juce::Rectangle<float> (0.0f, 0.0f, (float) canvasWidth, (float) canvasHeight);
    g.setColour (dropHighlight.withAlpha (0.12f));
    g.fillRect (canvas);
    g.setColour (dropHighlight);
    // The 3-unit line is centred 2 units in, so it covers 0.5 to 3.5 and stays inside the canvas.
    g.drawRoundedRectangle (canvas.reduced (2.0f), 6.0f, 3.0f);
}

juce::Component* EmberHollowReverbAudioProcessorEditor::controlOf (ReverbParameter parameter) const
{
    const auto i = (size_t) indexOf (parameter);
    // Null when the parameter has neither control; resized() skips those.
    return knobs[i] != nullptr ? static_cast<juce::Component*> (knobs[i]) : menus[i];
}

int EmberHollowReverbAudioProcessorEditor::knobIndexOf (const juce::Slider& slider) const
{
    const auto found = std::find (knobs.begin(), knobs.end(), &slider);
    // -1 stands for a slider that is not one of the knobs, and both callers return on it.
    return found == knobs.end() ? -1 : (int) std::distance (knobs.begin(), found);
}

void EmberHollowReverbAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    const int index = knobIndexOf (*slider);
    if (index < 0)
        return;

    auto* knob = knobs[(size_t) index];
    auto* parameter = parameters.knobParameter (static_cast<ReverbParameter> (index));
    if (parameter == nullptr)
        return;

    // Narrowed to float, as the parameter stores it; compared as doubles, the two could differ by
    // rounding alone and send a needless change.
    const auto knobValue = (float) slider->getValue();
    if (parameter->get() == knobValue)
        return;

    // Inside an edit the knob's gesture is open; a change from anywhere else
    // (keys, accessibility) is a gesture of its own.
    const bool inEdit = knob->isBeingEdited();

    if (! inEdit)
        parameter->beginChangeGesture();
    *parameter = knobValue;
    if (! inEdit)
        parameter->endChangeGesture();

    // After the parameter is written, because drawKnobTitles() reads the readout's value from the
    // parameter and not from the knob.
    if (knob->showsReadout())
        repaintTitleOf (*knob);
}

void EmberHollowReverbAudioProcessorEditor::repaintTitleOf (const ParameterKnob& knob)
{
    const int index = knobIndexOf (knob);
    if (index < 0)
        return;

    // The title is painted by the editor, not by the knob, so the editor's own area is marked, in
    // window pixels.
    if (const auto* title = titleCaptionOf (static_cast<ReverbParameter> (index)))
        repaint (canvasToWindow (title->box.toFloat()));
}

void EmberHollowReverbAudioProcessorEditor::drawKnobTitles (juce::Graphics& g)
{
    for (const auto& title : knobTitles)
    {
        auto caption = title.caption;
        const auto index = indexOf (title.parameter);

        if (auto* knob = knobs[(size_t) index]; knob != nullptr && knob->showsReadout())
            if (auto* parameter = parameters.knobParameter (title.parameter))
                caption.text = title.parameter == ReverbParameter::length
                                   ? ResponseUse::of (processor.currentStageSettings()).lengthReadout (parameter->get())
                                   : parameterText (title.parameter, parameter->get());

        drawCaption (g, caption);
    }
}

void EmberHollowReverbAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.addTransform (placeCanvas (getWidth(), getHeight()).transform());

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    if (canvasPicture.isValid())
        g.drawImageAt (canvasPicture, 0, 0);

    drawLamp (g);

    g.setFont (15.0f);
    drawVersionLine (g);

    g.setColour (textColour);
    configureLink (websiteLink, { canvasWidth - 165, captionRowY, 140, 20 }, juce::URL (JucePlugin_ManufacturerWebsite),
                   juce::String ("Visit ") + EMBERHOLLOW_MAKER_DOMAIN, textColour);
    configureLink (donationLink, { canvasWidth - 165, menuRowY, 140, 20 }, juce::URL (EMBERHOLLOW_DONATION_URL),
                   "Pay me a beer", textColour);

    drawCaption (g, { "Reverb Type", { 25, captionRowY, 150, 20 }, juce::Justification::topLeft });
    drawCaption (g, { "Quality", { 177, captionRowY, 70, 20 }, juce::Justification::topLeft });

    g.setColour (juce::Colour (0xfa000000));
    for (const auto& caption : knobCaptions)
        drawCaption (g, caption);
    drawKnobMarks (g);

    g.setFont (juce::Font (16.0f, juce::Font::bold));
    drawKnobTitles (g);
}

void EmberHollowReverbAudioProcessorEditor::drawVersionLine (juce::Graphics& g)
{
    // On the wood, in the nameplate's light ink over a dark shadow, as the
    // picture draws its own lines there.
    const Caption version { "V" JucePlugin_VersionString, { 50, 515, 140, 20 }, juce::Justification::topLeft };
    g.setColour (woodShadow);
    drawCaption (g, { version.text, version.box.translated (1, 1), version.justification });
    g.setColour (woodInk);
    drawCaption (g, version);
}

juce::Rectangle<float> EmberHollowReverbAudioProcessorEditor::knobMarkBox (ReverbParameter parameter, double value,
                                                                         const juce::String& text, const juce::Font& font) const
{
    auto* knob = knobs[(size_t) indexOf (parameter)];
    if (knob == nullptr)
        return {};

    const auto proportion = (float) knob->valueToProportionOfLength (value);
    const auto angle = RetroLookAndFeel::pointerStartAngle + RetroLookAndFeel::pointerTravel * proportion;
    const auto direction = juce::Point<float> (std::cos (angle), std::sin (angle));

    // Far enough out along the pointer's direction that the text's box clears the ring.
    const auto halfWidth = font.getStringWidthFloat (text) * 0.5f;
    const auto halfHeight = font.getHeight() * 0.5f;
    const auto reach = knobRingRadius + markGap + std::abs (direction.x) * halfWidth + std::abs (direction.y) * halfHeight;
    const auto centre = controlBounds (parameter).toFloat().getCentre() + direction * reach;
    return juce::Rectangle<float> (halfWidth * 2.0f + 2.0f, halfHeight * 2.0f).withCentre (centre);
}

void EmberHollowReverbAudioProcessorEditor::drawKnobMarks (juce::Graphics& g)
{
    for (const auto& mark : knobMarks)
        g.drawText (mark.text, knobMarkBox (mark.parameter, mark.value, mark.text, g.getCurrentFont()), juce::Justification::centred, false);
}
