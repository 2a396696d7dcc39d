#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "state/UserPresetFolder.h"

class EmberHollowReverbAudioProcessor;

// The strip across the top of the window: the recalled preset's name with a
// mark ("*") once a control moved since, previous and next, a menu of the
// factory groups and the user's presets with "Save as...", "Delete" (user
// presets only), "Import..." and "Export...", and the A/B comparison (a
// switch, and "A>B" to copy A onto B). What a user's file cannot do (a damaged
// or foreign preset, a name that cannot be a file's, a folder that cannot be
// written) is said on the bar in red in place of the name, and nothing
// changes. Dialogs and file choosers never block: the host and the audio carry
// on while one is open. Message thread only.
class PresetBar : public juce::Component
{
public:
    static constexpr int height = 30;

    // Menu item ids: the defaults, a factory preset (+ its index), a user
    // preset (+ its index among the folder's names), and the actions.
    enum MenuItem
    {
        defaultsItem = 1,
        firstFactoryItem = 100,
        firstUserItem = 1000,
        saveAsItem = 10001,
        deleteItem,
        importItem,
        exportItem
    };

    PresetBar (EmberHollowReverbAudioProcessor& processor, juce::LookAndFeel& menuLook);
    ~PresetBar() override;

    // Follows the processor: name, mark and A/B side (the editor's timer).
    void refresh();

    // What a pick of the menu does; the menu calls it.
    void choose (int menuItemId);
    // Previous (-1) or next (+1) in the menu's order: defaults, factory, user.
    void step (int direction);
    // Recalls a preset file: the user's own, or one imported.
    void recallFile (const juce::File& file);
    // Writes the current settings as the user's preset `name`; asks before replacing one.
    void saveAs (const juce::String& name);

    const juce::String& shownName() const noexcept { return name; }
    bool showsEditedMark() const noexcept { return edited; }
    const juce::String& message() const noexcept { return messageText; }
    const UserPresetFolder& folder() const noexcept { return userPresets; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void showMenu();
    juce::PopupMenu menu() const;
    void askForName();
    void confirmDelete();
    void confirm (const juce::String& title, const juce::String& question, const juce::String& yes, std::function<void()> onYes);
    void importFile();
    void exportFile();
    void say (const juce::String& text);
    bool isUserPreset (const juce::String& presetName) const;
    void styleButton (juce::TextButton& button, const juce::String& text, const juce::String& tooltip);

    EmberHollowReverbAudioProcessor& processor;
    juce::LookAndFeel& menuLook;
    UserPresetFolder userPresets;

    juce::TextButton previous, next, nameButton, comparisonSwitch, copyAToB;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> nameDialog;

    juce::String name, messageText;
    bool edited = false;
    int side = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
