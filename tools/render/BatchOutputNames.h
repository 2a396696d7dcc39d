#pragma once

#include <juce_core/juce_core.h>

// The names a batch (--output-dir) gives its outputs. An input keeps its own
// name with the output's extension (take1.flac -> take1.wav). Inputs that
// would share a name are named instead after the shortest end of their path
// that no other input shares, with every '/' and '.' in it written '-':
// take1.wav and take1.flac -> take1-wav.wav and take1-flac.wav; a/x.wav and
// b/x.wav -> a-x-wav.wav and b-x-wav.wav. The names depend only on the
// inputs' paths, not on their order or on what the folder holds.
namespace batchoutputnames
{
// One name without extension per input, in the inputs' order. Inputs that
// are one path given twice keep the same name; the caller refuses those.
juce::StringArray namesFor (const juce::Array<juce::File>& inputs);
} // namespace batchoutputnames
