#pragma once

#include "CommandLineReader.h"

#include <vector>

// The command-line words of the tools that look at the stored impulse
// responses (irview, irmeasure): the set's rate and the responses named.
namespace responsearguments
{
// The set both tools use without --rate: 48 kHz, the rate most hosts run at.
inline constexpr int defaultRate = 48000;

// When the current argument is "--rate", reads 44100 or 48000 into rate (or
// sets the error) and returns true.
bool takeRate (CommandLineReader& commandLine, int& rate);

// Takes the current plain argument as a response's number or name, or sets
// the error, naming close names where there are some.
void takeResponse (CommandLineReader& commandLine, std::vector<int>& numbers);
} // namespace responsearguments
