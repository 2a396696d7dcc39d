#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What a text typed by a person names in the impulse-response library: a
// response by its number (1..impulseResponseCount) or by its display name in
// any letter case.
struct ImpulseResponseLookup
{
    std::optional<int> number;     // set when the text names a response
    bool numberOutOfRange = false; // a whole number, but no response has it
    juce::StringArray closeNames;  // for an unknown name: "N \"Name\"" entries, closest first

    static ImpulseResponseLookup find (const juce::String& text);
};
