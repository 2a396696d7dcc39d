/*
 * Parses with strtod and accepts the result only if it used up the whole trimmed text and is
 * finite, so inf, nan and 1e999 are refused.
 */
#include "NumberText.h"

#include <cmath>
#include <cstdlib>

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> parseWholeNumber (const juce::String& text)
{
    const auto value = parseNumber (text);
    // The limit is tested before the cast, so the value fits an int.
    if (! value || *value != std::floor (*value) || std::abs (*value) > 1.0e9)
        return std::nullopt;

    return static_cast<int> (*value);
}
