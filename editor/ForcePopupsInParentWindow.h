#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Look-and-feel for drop-down boxes: their pop-up menus open inside the
// component the menu options name as parent (the plug-in window when a host
// embeds it) rather than choosing a desktop window of their own.
class ForcePopupsInParentWindow : public juce::LookAndFeel_V4
{
public:
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override
    {
        return options.getParentComponent();
    }
};
