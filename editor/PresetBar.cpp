/*
 * Turns clicks on the bar into preset recalls, saves, imports and exports, and shows what the
 * processor reports back. Menu picks and arrow steps both end in choose(), which clears the last
 * message, decodes the item id and hands the work to the processor, the preset folder or a dialog.
 * The shown name, mark and A/B side are copies that refresh() takes from the processor, and say()
 * covers the name with a problem text until the next choice. Dialogs and choosers answer later,
 * through callbacks that first check whether the bar still exists.
 */
#include "editor/PresetBar.h"

#include "plugin/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PresetRecall.h"

namespace
{
const juce::Colour barInk { 0xffe4d6d6 };
const juce::Colour barFace { 0xff1b1b1e };
const juce::Colour problemInk { 0xffff6a50 };
const juce::Colour lampAmber { 0xffffa640 };
const char* const menuTooltip = "Presets: pick one, save, delete, import or export";

juce::String presetFileFilter() { return juce::String ("*") + UserPresetFolder::fileExtension; }
} // namespace

PresetBar::PresetBar (EmberHollowReverbAudioProcessor& owner, juce::LookAndFeel& popupLook)
    : processor (owner), menuLook (popupLook)
{
    setName ("preset bar");
    styleButton (previous, "<", "Previous preset");
    styleButton (next, ">", "Next preset");
    styleButton (nameButton, {}, menuTooltip);
    styleButton (comparisonSwitch, "A", "Switch between the settings A and B");
    styleButton (copyAToB, "A>B", "Copy A to B");
    previous.setName ("previous preset");
    next.setName ("next preset");
    nameButton.setName ("preset menu");
    comparisonSwitch.setName ("A/B");
    copyAToB.setName ("copy A to B");

    previous.onClick = [this] { step (-1); };
    next.onClick = [this] { step (1); };
    nameButton.onClick = [this] { showMenu(); };
    // The side is read from the processor at click time, since the cached one may lag until the
    // next refresh(). Side 0 is A, 1 is B.
    comparisonSwitch.onClick = [this] { processor.showComparisonSide (processor.getPresetView().comparisonSide == 0 ? 1 : 0); refresh(); };
    copyAToB.onClick = [this] { processor.copyComparisonAToB(); refresh(); };
    refresh();
}

PresetBar::~PresetBar()
{
    // The buttons are members and are destroyed after this body, while the look-and-feel belongs
    // to the caller; clearing the pointer keeps them from referring to it during their own
    // destruction.
    for (auto* button : { &previous, &next, &nameButton, &comparisonSwitch, &copyAToB })
        button->setLookAndFeel (nullptr);
}

void PresetBar::styleButton (juce::TextButton& button, const juce::String& text, const juce::String& tooltip)
{
    button.setButtonText (text);
    button.setTooltip (tooltip);
    button.setColour (juce::TextButton::buttonColourId, barFace);
    button.setColour (juce::TextButton::buttonOnColourId, barFace);
    button.setColour (juce::TextButton::textColourOffId, barInk);
    button.setColour (juce::TextButton::textColourOnId, lampAmber);
    button.setColour (juce::ComboBox::outlineColourId, barInk);
    button.setLookAndFeel (&menuLook);
    addAndMakeVisible (button);
}

// Cuts fixed widths from both ends, each call working on what the last one left, and gives the
// rest to the name. Margins, buttons and gaps take 184 pixels, so a bar 600 wide leaves 416.
void PresetBar::resized()
{
    auto area = getLocalBounds().reduced (25, 5);
    previous.setBounds (area.removeFromLeft (22));
    area.removeFromLeft (3);
    next.setBounds (area.removeFromLeft (22));
    area.removeFromLeft (8);
    copyAToB.setBounds (area.removeFromRight (40));
    area.removeFromRight (3);
    comparisonSwitch.setBounds (area.removeFromRight (28));
    area.removeFromRight (8);
    nameButton.setBounds (area);
}

void PresetBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101012));
    g.setColour (barInk.withAlpha (0.25f));
    g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
}

void PresetBar::refresh()
{
    const auto view = processor.getPresetView();
    // Nothing to do while the cached values still match. An empty button text overrides that: the
    // constructor and say ({}) leave it empty to have the text rebuilt even when name, mark and
    // side are unchanged.
    if (view.name == name && view.edited == edited && view.comparisonSide == side && nameButton.getButtonText().isNotEmpty())
        return;

    name = view.name;
    edited = view.edited;
    side = view.comparisonSide;

    // While a message is up the new name is cached but not drawn, so a refresh() cannot wipe the
    // problem text; say ({}) brings the latest name back.
    if (messageText.isEmpty())
    {
        nameButton.setColour (juce::TextButton::textColourOffId, barInk);
        nameButton.setButtonText ((name.isEmpty() ? juce::String ("No preset") : name) + (edited ? " *" : ""));
    }
    comparisonSwitch.setButtonText (side == 1 ? "B" : "A");
    // A notification here would run the button's click handler and switch the side once more.
    comparisonSwitch.setToggleState (side == 1, juce::dontSendNotification);
}

// An empty text ends the message. messageText must be cleared before refresh() runs, or refresh()
// would take the message as still showing and leave the name out.
void PresetBar::say (const juce::String& text)
{
    messageText = text;
    nameButton.setColour (juce::TextButton::textColourOffId, text.isEmpty() ? barInk : problemInk);
    nameButton.setButtonText (text);
    nameButton.setTooltip (text);
    if (text.isEmpty())
    {
        nameButton.setTooltip (menuTooltip);
        nameButton.setButtonText ({});
        refresh();
    }
}

bool PresetBar::isUserPreset (const juce::String& presetName) const
{
    return presetName.isNotEmpty() && userPresets.names().contains (presetName);
}

juce::PopupMenu PresetBar::menu() const
{
    juce::PopupMenu all;
    all.addItem (defaultsItem, EmberHollowReverbAudioProcessor::defaultProgramName, true, name == EmberHollowReverbAudioProcessor::defaultProgramName);

    for (const auto* group : factoryPresetGroups)
    {
        juce::PopupMenu sub;
        // The id carries the index in the whole table, not the place in the submenu, so choose()
        // gets it back by subtraction: index 3 is id 103 in whichever group it sits. Beyond 900
        // entries the ids would run into firstUserItem.
        for (int k = 0; k < factoryPresetCount; ++k)
            if (juce::String (factoryPresets[k].group) == group)
                sub.addItem (firstFactoryItem + k, factoryPresets[k].name, true, name == factoryPresets[k].name);
        all.addSubMenu (group, sub);
    }

    juce::PopupMenu own;
    const auto names = userPresets.names();
    for (int k = 0; k < names.size(); ++k)
        own.addItem (firstUserItem + k, names[k], true, names[k] == name);
    all.addSubMenu ("User presets", own, ! names.isEmpty());

    all.addSeparator();
    all.addItem (saveAsItem, "Save as...");
    all.addItem (deleteItem, "Delete", isUserPreset (name));
    all.addItem (importItem, "Import...");
    all.addItem (exportItem, "Export...");
    return all;
}

void PresetBar::showMenu()
{
    juce::Component::SafePointer<PresetBar> bar (this);
    menu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton),
                          [bar] (int id)
                          {
                              if (bar != nullptr && id != 0)
                                  bar->choose (id);
                          });
}

void PresetBar::choose (int id)
{
    // Cleared before the work, so that a message set below belongs to this choice; importFile()
    // takes an empty message as success.
    say ({});
    if (id == defaultsItem)
        processor.recallDefaults();
    else if (id >= firstFactoryItem && id < firstFactoryItem + factoryPresetCount)
        processor.recallFactoryPreset (id - firstFactoryItem);
    else if (const auto names = userPresets.names(); id >= firstUserItem && id < firstUserItem + names.size())
        recallFile (userPresets.fileOf (names[id - firstUserItem]));
    else if (id == saveAsItem)
        askForName();
    else if (id == deleteItem)
        confirmDelete();
    else if (id == importItem)
        importFile();
    else if (id == exportItem)
        exportFile();
    refresh();
}

void PresetBar::step (int direction)
{
    juce::StringArray order (EmberHollowReverbAudioProcessor::defaultProgramName);
    for (const auto& preset : factoryPresets)
        order.add (preset.name);
    const auto own = userPresets.names();
    order.addArray (own);

    const auto at = order.indexOf (name);
    const auto count = order.size();
    // Adding count before the modulo keeps a step back from 0 from going negative: with 10
    // entries, (0 - 1 + 10) % 10 is 9, the last. A name not in the list starts at the first entry
    // going forward and at the last going back.
    const auto target = at < 0 ? (direction > 0 ? 0 : count - 1) : (at + direction + count) % count;

    // Turns the place in the list back into a menu id, allowing for the defaults in front. With 8
    // factory presets, place 3 becomes id 102, and place 9, the first user preset, becomes 1000.
    if (target == 0)
        choose (defaultsItem);
    else if (target <= factoryPresetCount)
        choose (firstFactoryItem + target - 1);
    else
        choose (firstUserItem + target - 1 - factoryPresetCount);
}

void PresetBar::recallFile (const juce::File& file)
{
    const auto read = UserPresetFolder::readFile (file);
    // Both steps report failure as text, the read in its reason and the processor in its return
    // value, so an empty refusal means the preset was recalled.
    const auto refusal = read.bytes ? processor.recallPreset (*read.bytes, file.getFileNameWithoutExtension()) : read.reason;
    if (refusal.isNotEmpty())
        say ("Cannot use " + file.getFileName() + ": " + refusal);
    refresh();
}

void PresetBar::saveAs (const juce::String& presetName)
{
    // The program list and the bar find a preset by its name.
    if (factoryPresetIndexOf (presetName) >= 0 || presetName == EmberHollowReverbAudioProcessor::defaultProgramName)
    {
        say ("Not saved: \"" + presetName + "\" is a factory preset's name");
        return;
    }

    const auto state = processor.presetState (presetName);
    // Tried first without permission to replace, so the write itself finds out whether the name is
    // taken. Only that failure leads to the question; the others are reported and end the save.
    const auto written = userPresets.write (presetName, state, UserPresetFolder::Replace::no);
    if (written.done)
    {
        processor.notePresetSaved (presetName);
        refresh();
        return;
    }
    if (! written.exists)
    {
        say ("Not saved: " + written.reason);
        return;
    }

    confirm ("Replace preset", "A preset named \"" + presetName + "\" exists. Replace it?", "Replace",
             [this, presetName, state]
             {
                 const auto again = userPresets.write (presetName, state, UserPresetFolder::Replace::yes);
                 if (again.done)
                     processor.notePresetSaved (presetName);
                 else
                     say ("Not saved: " + again.reason);
                 refresh();
             });
}

void PresetBar::askForName()
{
    nameDialog = std::make_unique<juce::AlertWindow> ("Save preset", "Name of the new preset:", juce::MessageBoxIconType::NoIcon, this);
    // Proposes the current name only for a user preset, since saveAs() refuses the factory names.
    nameDialog->addTextEditor ("name", isUserPreset (name) ? name : juce::String());
    nameDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    nameDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<PresetBar> bar (this);
    // The last argument is false because nameDialog owns the window and the modal state must not
    // delete it too. The callback reads the text before reset() destroys the editor holding it,
    // and saveAs() may then open a question of its own.
    nameDialog->enterModalState (true, juce::ModalCallbackFunction::create ([bar] (int result)
                                                                            {
                                                                                if (bar == nullptr || bar->nameDialog == nullptr)
                                                                                    return;
                                                                                const auto typed = bar->nameDialog->getTextEditorContents ("name").trim();
                                                                                bar->nameDialog.reset();
                                                                                if (result == 1)
                                                                                    bar->saveAs (typed);
                                                                            }),
                                 false);
}

void PresetBar::confirmDelete()
{
    if (! isUserPreset (name))
        return;

    // A copy, because refresh() can change name while the question is open; the preset removed
    // must be the one the question named.
    const auto presetName = name;
    confirm ("Delete preset", "Delete the preset \"" + presetName + "\"?", "Delete",
             [this, presetName]
             {
                 if (const auto problem = userPresets.remove (presetName); problem.isNotEmpty())
                     say ("Not deleted: " + problem);
             });
}

// Asks without blocking; `onYes` runs only if the bar is still there.
void PresetBar::confirm (const juce::String& title, const juce::String& question, const juce::String& yes, std::function<void()> onYes)
{
    juce::Component::SafePointer<PresetBar> bar (this);
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (title)
                                      .withMessage (question)
                                      .withButton (yes)
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (this),
                                  [bar, onYes = std::move (onYes)] (int result)
                                  {
                                      // The first button added returns 1 and Cancel returns 0. The
                                      // callers' lambdas hold a bare this and depend on this
                                      // check.
                                      if (bar != nullptr && result == 1)
                                          onYes();
                                  });
}

void PresetBar::importFile()
{
    // Held in a member because the FileChooser has to stay alive until its callback has run.
    chooser = std::make_unique<juce::FileChooser> ("Import preset", juce::File::getSpecialLocation (juce::File::userHomeDirectory), presetFileFilter());
    juce::Component::SafePointer<PresetBar> bar (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [bar] (const juce::FileChooser& picked)
                          {
                              const auto file = picked.getResult();
                              if (bar == nullptr || file == juce::File())
                                  return;
                              // An import whose name is already in the user's folder is recalled
                              // only. A new one is written from the processor's state through
                              // saveAs(), not copied, so the check against factory names applies
                              // to it as well.
                              bar->recallFile (file);
                              // Recalled: it is this plug-in's, and joins the user's presets.
                              if (bar->message().isEmpty() && ! bar->userPresets.fileOf (file.getFileNameWithoutExtension()).exists())
                                  bar->saveAs (file.getFileNameWithoutExtension());
                          });
}

// The bar's name only proposes a file name; presetState() is given the name of the file picked.
// Unlike saveAs(), this does not call notePresetSaved().
void PresetBar::exportFile()
{
    const auto presetName = name.isNotEmpty() ? name : juce::String ("EmberHollow preset");
    const auto start = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (presetName + UserPresetFolder::fileExtension);
    chooser = std::make_unique<juce::FileChooser> ("Export preset", start, presetFileFilter());
    juce::Component::SafePointer<PresetBar> bar (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [bar] (const juce::FileChooser& picked)
                          {
                              auto file = picked.getResult();
                              if (bar == nullptr || file == juce::File())
                                  return;
                              file = file.withFileExtension (UserPresetFolder::fileExtension);
                              // The chooser asked before replacing a file.
                              const auto written = UserPresetFolder::writeFile (file, bar->processor.presetState (file.getFileNameWithoutExtension()),
                                                                                UserPresetFolder::Replace::yes);
                              if (! written.done)
                                  bar->say ("Not exported: " + written.reason);
                          });
}
