#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// XDG_DATA_HOME pointed at a scratch folder for as long as this lives, so that
// user presets land there and never in the user's own data folder; the old
// value (or its absence) comes back afterwards.
struct ScratchDataHome
{
    juce::File folder = juce::File::createTempFile ("emberhollow-data");
    std::optional<std::string> previous;

    ScratchDataHome()
    {
        folder.createDirectory();
        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            previous = old;
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchDataHome()
    {
        if (previous)
            setenv ("XDG_DATA_HOME", previous->c_str(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
        folder.deleteRecursively();
    }

    // Where the plug-in keeps the user's presets under it.
    juce::File presetFolder() const { return folder.getChildFile ("EmberHollow/Presets"); }

    ScratchDataHome (const ScratchDataHome&) = delete;
    ScratchDataHome& operator= (const ScratchDataHome&) = delete;
};
