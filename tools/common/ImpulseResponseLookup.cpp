/*
 * Resolves typed text in three stages: as a whole number, as a full name in any case and, failing
 * both, as a list of near names. The first stage with an answer returns, so at most one field of
 * the result is filled. Numbers count from 1, while the name table is indexed from 0.
 */
#include "ImpulseResponseLookup.h"

#include "NumberText.h"
#include "engine/ImpulseNames.h"

#include <algorithm>
#include <vector>

using namespace emberhollow;

namespace
{
constexpr size_t mostSuggestions = 6;

// Counts the fewest insertions, deletions and substitutions that turn a into b, keeping only two
// rows of the table. Row i holds the cost from a's first i characters to each prefix of b; "sprng"
// to "spring" costs 1.
int editDistance (const juce::String& a, const juce::String& b)
{
    const int n = a.length(), m = b.length();
    std::vector<int> previous (static_cast<size_t> (m + 1)), current (static_cast<size_t> (m + 1));

    for (int j = 0; j <= m; ++j)
        previous[static_cast<size_t> (j)] = j;

    for (int i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int substitution = previous[static_cast<size_t> (j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[static_cast<size_t> (j)] = std::min ({ previous[static_cast<size_t> (j)] + 1,
                                                           current[static_cast<size_t> (j - 1)] + 1,
                                                           substitution });
        }
        std::swap (previous, current);
    }

    // The swap left the last finished row in previous; for an empty a that is the starting row,
    // giving b's length.
    return previous[static_cast<size_t> (m)];
}

// Names within a few edits of the text, or containing it, closest first. A
// third of a long name may differ, so a misspelt word still finds its entry.
juce::StringArray namesCloseTo (const juce::String& text)
{
    const auto wanted = text.trim().toLowerCase();
    std::vector<std::pair<int, int>> ranked; // (distance, number)

    for (int k = 0; k < impulseResponseCount; ++k)
    {
        const auto name = juce::String (impulseResponseNames[k]).toLowerCase();
        const bool contains = wanted.length() >= 3 && (name.contains (wanted) || wanted.contains (name));
        const int distance = contains ? 0 : editDistance (wanted, name);

        // A 15-character name allows 5 edits, a 4-character one still 2.
        if (distance <= std::max (2, name.length() / 3))
            ranked.emplace_back (distance, k + 1);
    }

    // The sort is stable, so equally close names stay in library order.
    std::stable_sort (ranked.begin(), ranked.end(), [] (auto& x, auto& y) { return x.first < y.first; });

    juce::StringArray names;
    for (size_t i = 0; i < ranked.size() && i < mostSuggestions; ++i)
        names.add (juce::String (ranked[i].second) + " \"" + impulseResponseNames[ranked[i].second - 1] + "\"");

    return names;
}
} // namespace

ImpulseResponseLookup ImpulseResponseLookup::find (const juce::String& text)
{
    ImpulseResponseLookup lookup;

    // A whole number is never tried as a name, so 0 sets numberOutOfRange and brings no
    // suggestions.
    if (const auto number = parseWholeNumber (text))
    {
        if (*number >= 1 && *number <= impulseResponseCount)
            lookup.number = number;
        else
            lookup.numberOutOfRange = true;
        return lookup;
    }

    for (int k = 0; k < impulseResponseCount; ++k)
        if (text.trim().equalsIgnoreCase (impulseResponseNames[k]))
        {
            lookup.number = k + 1;
            return lookup;
        }

    lookup.closeNames = namesCloseTo (text);
    return lookup;
}
