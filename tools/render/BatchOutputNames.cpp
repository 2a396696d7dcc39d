#include "BatchOutputNames.h"

#include <map>
#include <vector>

namespace batchoutputnames
{
namespace
{
// The input's name from the given number of its path's parts, counted from
// the end: 0 is its name without extension, 1 its whole file name, 2 that
// with its folder, and so on up to the whole path.
juce::String nameFromParts (const juce::StringArray& parts, const juce::String& stem, int count)
{
    if (count == 0)
        return stem;

    juce::StringArray used;
    for (int i = juce::jmax (0, parts.size() - count); i < parts.size(); ++i)
        used.add (parts[i]);
    return used.joinIntoString ("-").replaceCharacter ('.', '-');
}
} // namespace

juce::StringArray namesFor (const juce::Array<juce::File>& inputs)
{
    std::vector<juce::StringArray> parts;
    std::vector<int> counts (static_cast<size_t> (inputs.size()), 0);
    for (const auto& input : inputs)
        parts.push_back (juce::StringArray::fromTokens (input.getFullPathName(), "/", ""));
    for (auto& p : parts)
        p.removeEmptyStrings();

    const auto nameOf = [&] (int i)
    { return nameFromParts (parts[(size_t) i], inputs[i].getFileNameWithoutExtension(), counts[(size_t) i]); };

    // Every input of a name that more than one has takes one more part of its
    // path, until no two share a name or those that do have no parts left.
    for (bool lengthened = true; lengthened;)
    {
        std::map<juce::String, std::vector<int>> holders;
        for (int i = 0; i < inputs.size(); ++i)
            holders[nameOf (i)].push_back (i);

        lengthened = false;
        for (const auto& [name, which] : holders)
            if (which.size() > 1)
                for (const int i : which)
                    if (counts[(size_t) i] < parts[(size_t) i].size())
                        lengthened = true, ++counts[(size_t) i];
    }

    juce::StringArray names;
    for (int i = 0; i < inputs.size(); ++i)
        names.add (nameOf (i));
    return names;
}
} // namespace batchoutputnames
