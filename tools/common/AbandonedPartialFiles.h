#pragma once

#include <juce_core/juce_core.h>

// The hidden files TemporaryOutput writes are named after their destination
// and the process writing them, .NAME.partial-PID-XXXXXX, so that a later run
// can tell the ones whose writer was killed before it could remove them
// (kill -9, a crash, a power cut) from those another running job still writes.
namespace abandonedpartialfiles
{
// The mkstemp pattern of this process's temporary file for destination.
juce::String patternFor (const juce::File& destination);

// The pid in a temporary file's name of that pattern; 0 for any other name.
int writerOf (const juce::String& fileName);

// Removes, once per folder in a process, every temporary file in folder
// whose writer is no longer running. A file whose writer runs, or may run
// (its pid is in use), stays; so does every other file. Thread-safe.
void removeFrom (const juce::File& folder);
} // namespace abandonedpartialfiles
