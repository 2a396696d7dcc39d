#include "TemporaryOutput.h"

#include "AbandonedPartialFiles.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The open temporary files, where a signal handler can reach them: fixed
// storage, since a handler may not allocate, and a flag per slot that is set
// only once its path is complete.
constexpr size_t slotCount = 256, pathBytes = 4096;

struct Slot
{
    std::atomic<bool> used { false };
    char path[pathBytes] {};
};

std::array<Slot, slotCount> slots;
std::mutex slotLock;

// mkstemp makes its files readable by their owner only; a finished output gets
// the permissions any new file gets.
mode_t newFileMode()
{
    static const mode_t mode = []
    {
        const mode_t mask = ::umask (0);
        ::umask (mask);
        return static_cast<mode_t> (0666 & ~mask);
    }();
    return mode;
}
// Creates the temporary file from the mkstemp pattern in name and records it
// in a free slot, with the stopping signals held back meanwhile: a signal
// between the two steps would otherwise leave the file behind.
int createRecorded (std::vector<char>& name)
{
    if (name.size() > pathBytes)
        return -1;

    sigset_t stopSignals, previous;
    sigemptyset (&stopSignals);
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&stopSignals, signalNumber);
    pthread_sigmask (SIG_BLOCK, &stopSignals, &previous);

    int found = -1;
    {
        const std::lock_guard<std::mutex> hold (slotLock);
        for (size_t i = 0; i < slotCount && found < 0; ++i)
            if (! slots[i].used.load())
                found = static_cast<int> (i);

        if (found >= 0)
        {
            const int descriptor = ::mkstemp (name.data());
            if (descriptor >= 0)
            {
                ::fchmod (descriptor, newFileMode());
                ::close (descriptor);
                std::memcpy (slots[static_cast<size_t> (found)].path, name.data(), name.size());
                slots[static_cast<size_t> (found)].used.store (true);
            }
            else
                found = -1;
        }
    }

    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    return found;
}

void releaseSlot (int slot)
{
    if (slot >= 0)
        slots[static_cast<size_t> (slot)].used.store (false);
}

void removeEveryOpenTemporary()
{
    for (auto& slot : slots)
        if (slot.used.load())
            ::unlink (slot.path);
}

extern "C" void removeTemporariesAndStop (int signalNumber)
{
    removeEveryOpenTemporary();

    // Ends the process as the signal would have, so the parent sees why.
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

} // namespace

TemporaryOutput::TemporaryOutput (const juce::File& target)
    : destination (target)
{
    // What a killed run left in the folder goes first; it would stay for good.
    abandonedpartialfiles::removeFrom (target.getParentDirectory());
    const auto pattern = abandonedpartialfiles::patternFor (target).toStdString();
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back ('\0');

    slot = createRecorded (name);
    if (isOpen())
        temporary = juce::File (juce::String::fromUTF8 (name.data()));
}

TemporaryOutput::~TemporaryOutput()
{
    if (isOpen())
    {
        temporary.deleteFile();
        releaseSlot (slot);
    }
}

bool TemporaryOutput::commit (juce::String& error)
{
    if (! isOpen())
        return error = "cannot write " + destination.getFullPathName(), false;

    if (std::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        return error = "cannot write " + destination.getFullPathName() + ": " + juce::String (std::strerror (errno)), false;

    releaseSlot (slot);
    slot = -1;
    return true;
}

void TemporaryOutput::removeAllOpen()
{
    removeEveryOpenTemporary();
}

void TemporaryOutput::removeTemporariesOnSignals()
{
    newFileMode(); // read the mask now, while a single thread runs

    struct sigaction action {};
    action.sa_handler = removeTemporariesAndStop;
    sigemptyset (&action.sa_mask);
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}

bool writeFileSafely (const juce::File& destination, const std::function<bool (const juce::File&)>& write, juce::String& error)
{
    TemporaryOutput output (destination);

    if (! output.isOpen())
        return error = "cannot create a file in " + destination.getParentDirectory().getFullPathName(), false;

    if (! write (output.file()))
        return error = "cannot write " + destination.getFullPathName(), false;

    return output.commit (error);
}
