#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A file on its way to its destination. Everything is written to a hidden
// temporary file in the destination's folder (named as AbandonedPartialFiles
// says, and what a killed run left there is removed first), and commit() renames it into
// place in one step, so a reader never sees half a file and an existing file
// is replaced only by a complete one. The temporary file goes if the object is
// dropped without commit(), and also when SIGINT, SIGTERM or SIGHUP stops the
// process once removeTemporariesOnSignals() has been called.
class TemporaryOutput
{
public:
    explicit TemporaryOutput (const juce::File& destination);
    ~TemporaryOutput();

    TemporaryOutput (const TemporaryOutput&) = delete;
    TemporaryOutput& operator= (const TemporaryOutput&) = delete;

    // False when no temporary file could be made beside the destination.
    bool isOpen() const { return slot >= 0; }

    // The temporary file to write: empty, and already created.
    const juce::File& file() const { return temporary; }

    // Moves the finished temporary file onto the destination.
    bool commit (juce::String& error);

    // Installs the handlers that remove every open temporary file before the
    // signal ends the process as it would have without them.
    static void removeTemporariesOnSignals();

    // Removes every open temporary file now, from any thread or a signal
    // handler, for a process about to end by a signal it waited for itself.
    static void removeAllOpen();

private:
    juce::File destination, temporary;
    int slot = -1;
};

// Lets write fill a temporary file beside the destination and commits it when
// write says it succeeded; the destination is untouched otherwise.
bool writeFileSafely (const juce::File& destination, const std::function<bool (const juce::File&)>& write, juce::String& error);
