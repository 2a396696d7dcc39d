/*
 * Handles a tool's arguments one at a time: takeRate returns whether it recognised the argument,
 * while takeResponse accepts or refuses whatever it is given, so it must come last. Both report
 * problems through the reader's error.
 */
#include "ResponseArguments.h"

#include "ImpulseResponseLookup.h"

namespace responsearguments
{
bool takeRate (CommandLineReader& commandLine, int& rate)
{
    if (commandLine.argument() != "--rate")
        return false;

    if (const auto value = commandLine.number (44100, 48000, true, "give 44100 or 48000"))
        rate = static_cast<int> (*value);
    // The range above lets 46000 through, but only its two ends are accepted.
    if (rate != 44100 && rate != 48000)
        commandLine.failOutOfRange ("give 44100 or 48000");
    return true;
}

void takeResponse (CommandLineReader& commandLine, std::vector<int>& numbers)
{
    const auto& argument = commandLine.argument();
    if (commandLine.isOption())
        return commandLine.fail ("unknown option " + argument);

    const auto lookup = ImpulseResponseLookup::find (argument);
    // Numbers are appended in the order given, duplicates included.
    if (lookup.number)
        return numbers.push_back (*lookup.number);

    commandLine.fail ("not an impulse response: " + argument
                      + (lookup.closeNames.isEmpty() ? juce::String() : " (close names: " + lookup.closeNames.joinIntoString (", ") + ")"));
}
} // namespace responsearguments
