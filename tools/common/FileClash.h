#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Finding, before any work, a file a run would write over that it also reads
// or writes otherwise.
struct RoleOfFile
{
    juce::String role; // as the message names it: "the output", "--spectrogram"
    juce::File file;
};

// True when both paths lead to one file: the same path, a symbolic link to the
// other, or a hard link to it. Paths that do not exist yet are compared through
// their folders' real paths.
bool isSameFile (const juce::File& a, const juce::File& b);

// A message naming the first output that is one of the inputs or another
// output; empty when every output is a file of its own.
juce::String findClash (const std::vector<RoleOfFile>& inputs, const std::vector<RoleOfFile>& outputs);
