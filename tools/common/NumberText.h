#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Numbers typed on a command line. Each must be the whole text (surrounding
// spaces aside), not a prefix of it: "3x" is no number, where juce::String's
// own readers would give 3.
std::optional<double> parseNumber (const juce::String& text);

// A whole number of at most a billion either way, written as such or as a
// decimal with nothing after the point ("3.0").
std::optional<int> parseWholeNumber (const juce::String& text);
