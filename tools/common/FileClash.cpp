/*
 * Decides whether two paths reach one file, then checks each output against the inputs and the
 * outputs before it. Files that both exist are compared by their identity on disk, others by
 * resolved path, since an output may not exist yet.
 */
#include "FileClash.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
// realpath fails for a path that does not exist, which gives an empty string here.
juce::String realPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved) : juce::String();
}

// The path a file is reached by once every link in its folder is followed.
juce::String resolvedPath (const juce::File& file)
{
    if (const auto whole = realPath (file); whole.isNotEmpty())
        return whole;

    // For a new file only the folder can be resolved: if /a links to /b, /a/x.wav becomes
    // /b/x.wav.
    const auto folder = realPath (file.getParentDirectory());
    return folder.isNotEmpty() ? folder + "/" + file.getFileName() : file.getFullPathName();
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    // stat follows symbolic links. Inode numbers are unique only within one device, so both fields
    // must match.
    if (::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;

    return resolvedPath (a) == resolvedPath (b);
}

juce::String findClash (const std::vector<RoleOfFile>& inputs, const std::vector<RoleOfFile>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& output = outputs[i];
        const auto where = output.role + " " + output.file.getFullPathName();

        for (const auto& input : inputs)
            if (isSameFile (output.file, input.file))
                return where + " is " + input.role + " " + input.file.getFullPathName()
                       + ": writing it would destroy it; give another name";

        // Looking only at earlier outputs tests each pair once and never an output against itself.
        for (size_t j = 0; j < i; ++j)
            if (isSameFile (output.file, outputs[j].file))
                return where + " is also " + outputs[j].role + ": each file written needs a name of its own";
    }

    return {};
}
