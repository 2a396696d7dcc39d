#include "AbandonedPartialFiles.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace abandonedpartialfiles
{
namespace
{
constexpr const char* marker = ".partial-";
constexpr int randomCharacters = 6; // mkstemp's XXXXXX

bool isRunning (int pid)
{
    // EPERM: a process of another user holds the pid, so it may be a writer.
    return ::kill (pid, 0) == 0 || errno != ESRCH;
}
} // namespace

juce::String patternFor (const juce::File& destination)
{
    return destination.getParentDirectory()
        .getChildFile ("." + destination.getFileName() + marker + juce::String ((int) ::getpid()) + "-XXXXXX")
        .getFullPathName();
}

int writerOf (const juce::String& fileName)
{
    const int at = fileName.lastIndexOf (marker);
    if (! fileName.startsWithChar ('.') || at <= 1)
        return 0;

    const auto rest = fileName.substring (at + (int) std::strlen (marker));
    const auto pid = rest.upToFirstOccurrenceOf ("-", false, false);
    const auto random = rest.fromFirstOccurrenceOf ("-", false, false);
    if (pid.isEmpty() || pid.length() > 9 || ! pid.containsOnly ("0123456789") || random.length() != randomCharacters
        || ! random.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
        return 0;

    return pid.getIntValue();
}

void removeFrom (const juce::File& folder)
{
    static std::mutex lock;
    static std::set<juce::String> swept;
    const std::lock_guard<std::mutex> hold (lock);

    if (! swept.insert (folder.getFullPathName()).second)
        return;

    // Hidden files are listed too: findFiles alone does not leave them out.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + marker + "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const int pid = writerOf (file.getFileName());
        struct stat status {};
        // Only regular files: a link of that name may lead anywhere.
        if (pid > 0 && pid != (int) ::getpid() && ! isRunning (pid)
            && ::lstat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode))
            ::unlink (file.getFullPathName().toRawUTF8());
    }
}
} // namespace abandonedpartialfiles
