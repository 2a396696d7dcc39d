#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The "type" drop-down. Its built-in items carry their "type" values as ids
// and sit in their groups as before, each group (and the names on their own)
// in natural order, numbers compared as numbers; above them come "Load impulse
// response..." and, while a file is loaded, the file's name and "Remove file".
// Those three ids lie above the highest "type" value, so no value of the
// parameter can ever be taken for one of them.
//
// The wheel and the arrow keys step through the responses only (the file and
// the built-in ones), never onto "Load impulse response..." or "Remove file":
// a scroll over the box must not open a dialog or drop the user's file.
class ResponseMenuBox : public juce::ComboBox
{
public:
    ResponseMenuBox (const juce::String& name, int highestType);

    // Fills the menu again for the loaded file's name (empty when there is
    // none). The selection is cleared: the owner shows the current choice.
    void showFile (const juce::String& fileName);
    const juce::String& getFileName() const noexcept { return fileName; }

    int fileItemId() const noexcept { return highestType + 1; }
    int removeItemId() const noexcept { return highestType + 2; }
    int loadItemId() const noexcept { return highestType + 3; }
    bool isBuiltIn (int id) const noexcept { return id >= 1 && id <= highestType; }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void addBuiltInItems();
    // The built-in types of a group ("" for the ones on their own) in the order shown.
    std::vector<int> typesInDisplayOrder (const char* group) const;
    bool isResponse (int id) const noexcept { return isBuiltIn (id) || (id == fileItemId() && fileName.isNotEmpty()); }
    // Selects the next response in the menu's order (delta -1 or 1), if any.
    void stepThroughResponses (int delta);

    const int highestType;
    juce::String fileName;
    float wheelTravel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResponseMenuBox)
};
