/*
 * Keeps presets as files in one folder: lists, writes, reads and deletes them, and reports a
 * failure as text for the caller instead of throwing. A preset's name is its file name without the
 * extension, so no index is kept and the folder is the only state. write() checks the name, makes
 * the folder if needed and hands over to writeFile(), which works on any path, as readFile() does.
 */
#include "state/UserPresetFolder.h"

namespace
{
juce::File defaultFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // XDG_DATA_HOME counts only as an absolute path (the XDG base directory rules).
    const auto base = juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome)
                                                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
#else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
    return base.getChildFile ("EmberHollow").getChildFile ("Presets");
}
} // namespace

UserPresetFolder::UserPresetFolder() : folder (defaultFolder()) {}

UserPresetFolder::UserPresetFolder (juce::File presetFolder) : folder (std::move (presetFolder)) {}

juce::StringArray UserPresetFolder::names() const
{
    juce::StringArray found;
    // The temporary files of writeFile() begin with a dot and keep the target's extension, so they
    // match this pattern; without the dot test, a write in progress would be listed as a preset.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
        if (! file.getFileName().startsWithChar ('.'))
            found.add (file.getFileNameWithoutExtension());
    found.sort (true);
    return found;
}

juce::File UserPresetFolder::fileOf (const juce::String& name) const
{
    return folder.getChildFile (name + fileExtension);
}

juce::String UserPresetFolder::problemWithName (const juce::String& name)
{
    // Tested before the spaces at the ends, so a name of blanks alone is reported as missing.
    if (name.trim().isEmpty())
        return "a preset needs a name";
    if (name != name.trim())
        return "a name cannot start or end with a space";
    if (name.startsWithChar ('.'))
        return "a name cannot start with a dot";
    if (name.containsAnyOf ("/\\:*?\"<>|") || name.containsAnyOf (juce::String::charToString (0x7f)))
        return "a name cannot hold / \\ : * ? \" < > |";
    for (auto c : name)
        if (c < 0x20)
            return "a name cannot hold control characters";
    // Counted in bytes, as many file systems limit a name to 255 of them: 100 two-byte letters
    // pass, 101 do not. The rest leaves room for the extension and for what the temporary file
    // adds to the name.
    if (name.getNumBytesAsUTF8() > 200)
        return "the name is too long";
    return {};
}

UserPresetFolder::Written UserPresetFolder::write (const juce::String& name, const juce::MemoryBlock& state, Replace replace) const
{
    if (const auto problem = problemWithName (name); problem.isNotEmpty())
        return { false, false, problem };

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return { false, false, "cannot create the folder " + folder.getFullPathName() };

    return writeFile (fileOf (name), state, replace);
}

UserPresetFolder::Written UserPresetFolder::writeFile (const juce::File& file, const juce::MemoryBlock& state, Replace replace)
{
    // Must precede the next test: exists() is true for a folder too, and exists in the result
    // would suggest that Replace::yes could help.
    if (file.isDirectory())
        return { false, false, file.getFileName() + " is a folder" };
    if (file.exists() && replace == Replace::no)
        return { false, true, file.getFileName() + " exists" };

    // Hidden, in the target's folder, so the rename stays on one file system.
    juce::TemporaryFile partial (file, juce::TemporaryFile::useHiddenFile);
    // On either failure below, the destructor of partial deletes the temporary file.
    if (! partial.getFile().replaceWithData (state.getData(), state.getSize()))
        return { false, false, "cannot write to " + file.getParentDirectory().getFullPathName() };
    if (! partial.overwriteTargetFileWithTemporary())
        return { false, false, "cannot replace " + file.getFileName() };
    return { true, false, {} };
}

UserPresetFolder::Read UserPresetFolder::readFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return { std::nullopt, file.getFileName() + " does not exist" };
    // Checked before loading, so an oversized file never fills memory; exactly 8388608 bytes still
    // pass.
    if (file.getSize() > largestFile)
        return { std::nullopt, file.getFileName() + " is too large to be a preset" };

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return { std::nullopt, "cannot read " + file.getFileName() };
    return { std::move (bytes), {} };
}

juce::String UserPresetFolder::remove (const juce::String& name) const
{
    const auto file = fileOf (name);
    if (! file.existsAsFile())
        return "there is no preset " + name;
    return file.deleteFile() ? juce::String() : "cannot delete " + file.getFileName();
}
