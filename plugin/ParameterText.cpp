#include "plugin/ParameterText.h"

#include <cmath>
#include <limits>

#include "plugin/ToneLaw.h"

using namespace emberhollow;

namespace
{
juce::String withUnit (const juce::String& number, const ParameterDeclaration& declaration)
{
    return number + " " + declaration.unit;
}


juce::String frequencyText (int hz)
{
    return hz < 1000 ? juce::String (hz) + " Hz" : juce::String (hz / 1000.0, 1) + " kHz";
}

juce::String toneText (float toneValue)
{
    const auto setting = toneSettingFor (toneValue);

    switch (setting.filter)
    {
        case ToneSetting::Filter::lowPass: return "LP " + frequencyText (setting.cutoffHz);
        case ToneSetting::Filter::highPass: return "HP " + frequencyText (setting.cutoffHz);
        case ToneSetting::Filter::none: break;
    }
    return "flat";
}

// The number a text starts with, and the rest of it (lower case, trimmed), or
// nothing when it does not start with a number. juce::String::getDoubleValue
// reads "abc" as 0, which would set a parameter to its minimum.
struct NumberAndUnit
{
    double number;
    juce::String unit;
};

std::optional<NumberAndUnit> numberAndUnit (const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();
    const auto numberEnd = trimmed.indexOfChar (0, ' ') < 0 ? trimmed.length() : trimmed.indexOfChar (0, ' ');
    auto number = trimmed.substring (0, numberEnd);
    auto unit = trimmed.substring (numberEnd);

    // A unit written without a space: "2s", "50%", "4.2khz".
    const auto unitStart = number.indexOfAnyOf ("abcdefghijklmnopqrstuvwxyz%");
    if (unitStart >= 0)
    {
        unit = number.substring (unitStart) + unit;
        number = number.substring (0, unitStart);
    }

    if (number.isEmpty() || ! number.containsOnly ("0123456789.-+") || ! number.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto value = number.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;

    return NumberAndUnit { value, unit.removeCharacters (" ") };
}

std::optional<double> lengthFromText (const juce::String& text)
{
    const auto read = numberAndUnit (text);
    if (! read)
        return std::nullopt;

    double seconds = read->number;
    if (read->unit == "ms")
        seconds /= 1000.0;
    else if (read->unit.isNotEmpty() && read->unit != "s")
        return std::nullopt;

    return seconds / maxImpulseSeconds;
}

std::optional<double> mixFromText (const juce::String& text)
{
    const auto read = numberAndUnit (text);
    if (! read || (read->unit.isNotEmpty() && read->unit != "%"))
        return std::nullopt;

    return read->number / 100.0;
}

// The tone value whose filter is the named one with the cutoff nearest to the
// named cutoff (on a log scale), among the parameter's steps: the law is
// stepped, so a typed cutoff lands on the step a host could show.
std::optional<double> toneFromCutoff (ToneSetting::Filter filter, double hz)
{
    if (hz <= 0.0)
        return std::nullopt;

    const auto& declaration = declarationOf (ReverbParameter::tone);
    const auto steps = juce::roundToInt ((declaration.maximum - declaration.minimum) / declaration.step);
    std::optional<double> best;
    double bestDistance = std::numeric_limits<double>::max();

    for (int k = 0; k <= steps; ++k)
    {
        const auto value = declaration.minimum + k * declaration.step;
        const auto setting = toneSettingFor (static_cast<float> (value));
        if (setting.filter != filter)
            continue;

        const auto distance = std::abs (std::log (setting.cutoffHz / hz));
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = value;
        }
    }

    return best;
}

std::optional<double> toneFromText (const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();
    if (trimmed == "flat")
        return 0.5;

    const auto filter = trimmed.startsWith ("lp") ? ToneSetting::Filter::lowPass
                      : trimmed.startsWith ("hp") ? ToneSetting::Filter::highPass
                                                  : ToneSetting::Filter::none;

    const auto read = numberAndUnit (filter == ToneSetting::Filter::none ? trimmed : trimmed.substring (2));
    if (! read)
        return std::nullopt;

    if (filter == ToneSetting::Filter::none)
        return read->unit.isEmpty() ? std::optional<double> (read->number) : std::nullopt;

    if (read->unit == "khz")
        return toneFromCutoff (filter, read->number * 1000.0);
    if (read->unit == "hz" || read->unit.isEmpty())
        return toneFromCutoff (filter, read->number);
    return std::nullopt;
}

// A bare number, as the dwell reads: "4.5".
std::optional<double> plainNumberFromText (const juce::String& text)
{
    const auto read = numberAndUnit (text);
    return read && read->unit.isEmpty() ? std::optional<double> (read->number) : std::nullopt;
}

std::optional<double> millisecondsFromText (const juce::String& text)
{
    const auto read = numberAndUnit (text);
    if (! read)
        return std::nullopt;
    if (read->unit == "s")
        return read->number * 1000.0;
    return read->unit.isEmpty() || read->unit == "ms" ? std::optional<double> (read->number) : std::nullopt;
}

juce::String lowCutText (double lowcut)
{
    const auto hz = lowCutHz (lowcut);
    return hz > 0.0 ? frequencyText (juce::roundToInt (hz)) : juce::String ("off");
}

std::optional<double> lowCutFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return 0.0;

    const auto read = numberAndUnit (text);
    if (! read || read->number <= 0.0)
        return std::nullopt;
    double hz = read->number;
    if (read->unit == "khz")
        hz *= 1000.0;
    else if (read->unit.isNotEmpty() && read->unit != "hz")
        return std::nullopt;

    // A cutoff named turns the cut on, at its lowest cutoff for one below it.
    return std::max (lowCutValueOf (hz), declarationOf (ReverbParameter::lowcut).step);
}

// A step's name or its number.
std::optional<double> stepFromText (const ParameterDeclaration& declaration, const juce::String& text)
{
    const auto trimmed = text.trim();

    for (auto step = static_cast<int> (declaration.minimum); step <= static_cast<int> (declaration.maximum); ++step)
        if (trimmed.equalsIgnoreCase (parameterText (declaration.parameter, step)))
            return step;

    const auto read = numberAndUnit (trimmed);
    if (read && read->unit.isEmpty() && read->number == std::floor (read->number))
        return read->number;

    return std::nullopt;
}
} // namespace

juce::String secondsText (double seconds)
{
    // "length" moves in 0.04 s steps: keep them visible below a second.
    return withUnit (juce::String (seconds, seconds < 1.0 ? 2 : 1), declarationOf (ReverbParameter::length));
}

juce::String parameterText (ReverbParameter parameter, double value)
{
    const auto& declaration = declarationOf (parameter);

    switch (declaration.readout)
    {
        case ReadoutFormat::seconds: return secondsText (lengthSeconds (value));
        case ReadoutFormat::percent: return withUnit (juce::String (juce::roundToInt (value * 100.0)), declaration);
        case ReadoutFormat::toneFilter: return toneText (static_cast<float> (value));
        case ReadoutFormat::dwell: return juce::String (value, 1);
        case ReadoutFormat::milliseconds: return withUnit (juce::String (juce::roundToInt (value)), declaration);
        case ReadoutFormat::lowCut: return lowCutText (value);
        case ReadoutFormat::stepName: break;
    }
    return declaration.valueText (juce::roundToInt (value));
}

std::optional<double> parameterValueFromText (ReverbParameter parameter, const juce::String& text)
{
    const auto& declaration = declarationOf (parameter);

    switch (declaration.readout)
    {
        case ReadoutFormat::seconds: return lengthFromText (text);
        case ReadoutFormat::percent: return mixFromText (text);
        case ReadoutFormat::toneFilter: return toneFromText (text);
        case ReadoutFormat::dwell: return plainNumberFromText (text);
        case ReadoutFormat::milliseconds: return millisecondsFromText (text);
        case ReadoutFormat::lowCut: return lowCutFromText (text);
        case ReadoutFormat::stepName: break;
    }
    return stepFromText (declaration, text);
}

// Measured on the wet path alone (a one-sample response, fully wet), at host
// rates of 44.1 kHz (first figures) and 48 kHz (in brackets), with the CPU of
// emberhollow-bench-processor in blocks of 256 and 1024. Host rates of 88.2 to
// 192 kHz run the reverb at 44.1 or 48 kHz, with the same figures.
const char* qualityDescription (int quality) noexcept
{
    switch (quality)
    {
        case 1: return "Low: the reverb runs at a quarter of the rate: its highs fall from 3 kHz, -3 dB at 5.1 kHz (5.5 kHz at 48 kHz), "
                       "and it comes 1.3 ms (1.2 ms) late; about half the CPU of High.";
        case 2: return "Mid: the reverb runs at half the rate: its highs fall from 7 kHz, -3 dB at 10.6 kHz (11.5 kHz at 48 kHz), "
                       "and it comes 0.6 ms late; about three quarters of the CPU of High.";
        case 3: return "High: the reverb runs at the full rate: flat to 20 kHz, no delay; the most CPU.";
        default: break;
    }
    return "";
}
