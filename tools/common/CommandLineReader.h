#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Walks a tool's command line argument by argument. Options are "--name VALUE",
// "--name=VALUE" or bare flags; anything else is a plain argument such as a
// file name. The first problem found is kept as the error and ends the walk.
class CommandLineReader
{
public:
    explicit CommandLineReader (juce::StringArray arguments);

    // The arguments main() received, without the program's own name.
    static juce::StringArray argumentsOf (int argc, char* argv[]);

    // Moves to the next argument: false at the end or once an error is set.
    bool next();

    // The current argument; for "--name=VALUE", just "--name".
    const juce::String& argument() const { return current; }

    // A dash and at least one more character: "-" alone names standard input
    // in many tools, so it counts as a plain argument.
    bool isOption() const;

    // The current option's value: the text after "=", or else the next
    // argument, which is then used up. Sets "--name needs a value" when there is none.
    std::optional<juce::String> value();

    // The value as a number from low to high (a whole one if asked for);
    // otherwise sets a not-a-number or out-of-range error ending in what.
    std::optional<double> number (double low, double high, bool whole, const juce::String& what);

    // "--name VALUE is out of range: what", for a value the caller refuses.
    void failOutOfRange (const juce::String& what);
    // "--name VALUE is not a number: what", for a value that reads as none.
    void failNotANumber (const juce::String& what);

    void fail (const juce::String& message) { problem = message; }
    const juce::String& error() const { return problem; }

    // What every tool answers: the usage text for --help (or -h) and the
    // version line for --version; nothing for any other argument.
    std::optional<juce::String> standardAnswer (const char* tool, const juce::String& usage) const;

    // Takes the current argument as the one file a tool is given, named what
    // in messages: an option the tool did not recognise, or a second file, is an error.
    void takeFile (juce::String& file, const juce::String& what);

    // Prints "tool: error (see --help)" on standard error; returns the exit
    // status for a command line the tool cannot use.
    int reportError (const char* tool) const;

    // The whole command line of a tool that takes nothing but --help,
    // --version and one file (named what; required or not). Returns the exit
    // status when the line is answered or refused, nothing when the tool
    // should go on with file.
    static std::optional<int> readOnlyFile (int argc, char* argv[], const char* tool, const juce::String& usage,
                                            juce::String& file, const juce::String& what, bool required);

private:
    juce::StringArray arguments;
    int position = -1;
    juce::String current, attachedValue, lastValue, problem;
    bool hasAttachedValue = false;
};
