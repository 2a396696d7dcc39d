/*
 * Fills a drop-down whose item ids double as parameter values, and moves its selection by wheel
 * and keys. showFile() rebuilds the whole menu each time the loaded file changes, taking the
 * built-in names sorted group by group. Wheel and arrow keys both go through
 * stepThroughResponses(), which skips the items that are actions.
 */
#include "editor/ResponseMenuBox.h"

#include "plugin/ImpulseResponseGroups.h"
#include "plugin/ParameterTable.h"

ResponseMenuBox::ResponseMenuBox (const juce::String& name, int highest)
    : juce::ComboBox (name), highestType (highest)
{
    setScrollWheelEnabled (true);
    showFile ({});
}

void ResponseMenuBox::showFile (const juce::String& name)
{
    fileName = name;
    // Silent, because refilling the menu is not a choice by the user and must not reach listeners
    // as one.
    clear (juce::dontSendNotification);

    auto* root = getRootMenu();
    root->addItem (loadItemId(), "Load impulse response...");

    if (fileName.isNotEmpty())
    {
        root->addItem (fileItemId(), fileName);
        root->addItem (removeItemId(), "Remove file");
    }

    root->addSeparator();
    addBuiltInItems();
}

void ResponseMenuBox::addBuiltInItems()
{
    // Each group is a submenu, the other names follow; every item's id is its "type" value.
    auto* root = getRootMenu();

    for (const auto* group : impulseResponseGroups)
    {
        juce::PopupMenu members;
        for (const int type : typesInDisplayOrder (group))
            members.addItem (type, impulseResponseNameOf (type), true, false);

        root->addSubMenu (group, members, true);
    }

    for (const int type : typesInDisplayOrder (""))
        root->addItem (type, impulseResponseNameOf (type));
}

std::vector<int> ResponseMenuBox::typesInDisplayOrder (const char* group) const
{
    std::vector<int> types;
    for (int type = 1; type <= highestType; ++type)
        if (juce::String (impulseResponseGroupOf (type)) == group)
            types.push_back (type);

    // The library's table keeps its numbering for saved projects and
    // automation; a reader wants "Brilliance 25" before "Brilliance 100" and
    // "Mode 05" before "Mode 05 long".
    std::stable_sort (types.begin(), types.end(), [] (int a, int b)
                      { return juce::String (impulseResponseNameOf (a)).compareNatural (impulseResponseNameOf (b)) < 0; });
    return types;
}

void ResponseMenuBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // As juce::ComboBox does it, five items per wheel unit, up is back.
    if (isPopupActive() || e.eventComponent != this || wheel.deltaY == 0.0f)
        return juce::Component::mouseWheelMove (e, wheel);

    // Small movements add up here until they make a whole item, and the remainder is kept for the
    // next event: a deltaY of 0.25 adds 1.25, which steps back once and leaves 0.25.
    wheelTravel += wheel.deltaY * 5.0f;

    for (; wheelTravel > 1.0f; wheelTravel -= 1.0f)
        stepThroughResponses (-1);

    for (; wheelTravel < -1.0f; wheelTravel += 1.0f)
        stepThroughResponses (1);
}

bool ResponseMenuBox::keyPressed (const juce::KeyPress& key)
{
    const bool back = key == juce::KeyPress::upKey || key == juce::KeyPress::leftKey;
    const bool forward = key == juce::KeyPress::downKey || key == juce::KeyPress::rightKey;

    if (! back && ! forward)
        return juce::ComboBox::keyPressed (key);

    stepThroughResponses (back ? -1 : 1);
    // The key counts as handled even when no response is left in that direction.
    return true;
}

void ResponseMenuBox::stepThroughResponses (int delta)
{
    // Stops at either end without wrapping. With nothing selected the index is -1, so a step
    // forward starts at item 0, while a step back starts at -2 and does nothing.
    for (int i = getSelectedItemIndex() + delta; juce::isPositiveAndBelow (i, getNumItems()); i += delta)
    {
        if (isResponse (getItemId (i)))
        {
            setSelectedItemIndex (i, juce::sendNotificationAsync);
            return;
        }
    }
}
