#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The user's own presets: one file each, named after the preset, holding the
// plug-in's saved state as getStateInformation writes it (so a preset made
// with an own impulse file carries that file). The folder is
// $XDG_DATA_HOME/EmberHollow/Presets on Linux (~/.local/share when the
// variable is unset or not an absolute path), JUCE's user application data
// folder elsewhere. Files are written through a temporary file beside the
// target and renamed into place, so a preset is never left half written, and
// an existing file is replaced only when the caller says so. Any thread; the
// folder is read anew at every call, so instances see each other's presets.
class UserPresetFolder
{
public:
    static constexpr const char* fileExtension = ".ehpreset";
    // Far above the largest state (about 1.2 MB with a file): anything bigger is not a preset.
    static constexpr juce::int64 largestFile = 8 * 1024 * 1024;

    UserPresetFolder();
    explicit UserPresetFolder (juce::File folder);

    const juce::File& location() const noexcept { return folder; }

    // The presets' names, sorted without regard to case.
    juce::StringArray names() const;
    juce::File fileOf (const juce::String& name) const;

    // Why a name cannot be a preset's file name (empty, a path, hidden, too
    // long), or an empty text when it can.
    static juce::String problemWithName (const juce::String& name);

    enum class Replace { no, yes };
    struct Written
    {
        bool done = false;
        bool exists = false; // refused because the file exists and Replace::no
        juce::String reason; // why it was not written
    };
    Written write (const juce::String& name, const juce::MemoryBlock& state, Replace replace) const;
    // Any file (an export), written the same way.
    static Written writeFile (const juce::File& file, const juce::MemoryBlock& state, Replace replace);

    struct Read
    {
        std::optional<juce::MemoryBlock> bytes;
        juce::String reason; // why not, when there are none
    };
    static Read readFile (const juce::File& file);

    // Deletes a preset: the reason it could not be, or empty.
    juce::String remove (const juce::String& name) const;

private:
    juce::File folder;
};
