/*
 * Steps through a list of argument words, keeping the position, the current word and the last
 * value read. A caller loops on next() and reads an option's value through value() or number()
 * before moving on. A failure is stored as one message, which ends the loop and which
 * reportError() prints.
 */
#include "CommandLineReader.h"

#include "NumberText.h"
#include "ToolVersion.h"

#include <iostream>

CommandLineReader::CommandLineReader (juce::StringArray commandLine)
    : arguments (std::move (commandLine))
{
}

juce::StringArray CommandLineReader::argumentsOf (int argc, char* argv[])
{
    juce::StringArray list;
    for (int i = 1; i < argc; ++i)
        list.add (juce::String::fromUTF8 (argv[i]));
    return list;
}

bool CommandLineReader::next()
{
    // position starts at -1, so the first call lands on word 0.
    if (problem.isNotEmpty() || position + 1 >= arguments.size())
        return false;

    current = arguments[++position];
    lastValue = {};
    hasAttachedValue = current.startsWith ("--") && current.contains ("=");

    if (hasAttachedValue)
    {
        // The split is at the first "=", so --name=a=b gives --name and a=b, and --name= gives an
        // empty value, not a missing one.
        attachedValue = current.fromFirstOccurrenceOf ("=", false, false);
        current = current.upToFirstOccurrenceOf ("=", false, false);
    }

    return true;
}

bool CommandLineReader::isOption() const
{
    return current.startsWith ("-") && current.length() > 1;
}

std::optional<juce::String> CommandLineReader::value()
{
    // The following word is taken even if it starts with a dash, so a negative number can be a
    // value. Advancing position keeps next() from returning it as an argument.
    if (hasAttachedValue)
        lastValue = attachedValue;
    else if (position + 1 < arguments.size())
        lastValue = arguments[++position];
    else
    {
        fail (current + " needs a value");
        return std::nullopt;
    }

    return lastValue;
}

std::optional<double> CommandLineReader::number (double low, double high, bool whole, const juce::String& what)
{
    const auto text = value();
    if (! text)
        return std::nullopt;

    auto result = parseNumber (*text);
    if (! result)
        return failNotANumber (what), std::nullopt;

    // A fraction where a whole number is wanted, such as 2.5, empties result and so ends in the
    // out-of-range message.
    if (whole && ! parseWholeNumber (*text))
        result.reset();

    if (result && *result >= low && *result <= high)
        return result;

    failOutOfRange (what);
    return std::nullopt;
}

void CommandLineReader::failOutOfRange (const juce::String& what)
{
    fail (current + " " + lastValue + " is out of range: " + what);
}

void CommandLineReader::failNotANumber (const juce::String& what)
{
    fail (current + " " + lastValue + " is not a number: " + what);
}

std::optional<juce::String> CommandLineReader::standardAnswer (const char* tool, const juce::String& usage) const
{
    if (current == "--help" || current == "-h")
        return usage;
    if (current == "--version")
        return versionText (tool);
    return std::nullopt;
}

void CommandLineReader::takeFile (juce::String& file, const juce::String& what)
{
    if (isOption())
        fail ("unknown option " + current);
    else if (file.isNotEmpty())
        fail ("give one " + what + ", not also " + current);
    else
        file = current;
}

int CommandLineReader::reportError (const char* tool) const
{
    std::cerr << tool << ": " << problem << " (see --help)\n";
    return 2;
}

std::optional<int> CommandLineReader::readOnlyFile (int argc, char* argv[], const char* tool, const juce::String& usage,
                                                    juce::String& file, const juce::String& what, bool required)
{
    CommandLineReader commandLine (argumentsOf (argc, argv));

    while (commandLine.next())
    {
        // This comes before takeFile(), which would refuse --help as an unknown option.
        if (const auto answer = commandLine.standardAnswer (tool, usage))
        {
            std::cout << *answer;
            return 0;
        }
        commandLine.takeFile (file, what);
    }

    // fail() overwrites, so an earlier problem is kept: after a lone unknown option file is empty
    // too, but the option is what gets reported.
    if (required && commandLine.error().isEmpty() && file.isEmpty())
        commandLine.fail ("give the " + what + " to write");

    if (commandLine.error().isNotEmpty())
        return commandLine.reportError (tool);

    return std::nullopt;
}
