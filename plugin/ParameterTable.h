#pragma once

#include <algorithm>
#include <cmath>

#include "engine/ImpulseNames.h"
#include "engine/ImpulsePreparation.h"
#include "engine/LowCutFilter.h"
#include "engine/PreDelayLine.h"

// The plug-in's parameters, declared once. The processor builds its parameters
// from this table; the editor, the tools and the tests find here which index a
// parameter has, its range and how hosts map it onto 0..1. IDs, names, ranges,
// steps and defaults are what hosts and saved projects know the plug-in by:
// changing any of them breaks sessions that use it.

// The parameters in the order the processor adds them: hosts see them at
// these indices, and a saved state lists them in this order.
// The player's controls came after the first five and follow them.
enum class ReverbParameter { length, mix, tone, quality, type, dwell, predelay, lowcut, crash };

inline constexpr int parameterCount = 9;

// The version hint every parameter ID carries (VST3 and AU ask for one).
inline constexpr int parameterVersionHint = 1;

// What hosts, the editor's menu and the render tool call the qualities 1..3.
inline constexpr const char* qualityNames[] = { "Low", "Mid", "High" };

// The name of quality 1..3, or an empty text for any other value.
constexpr const char* qualityNameOf (int quality) noexcept
{
    return quality >= 1 && quality <= 3 ? qualityNames[quality - 1] : "";
}

// The display name of impulse response `type` (1..impulseResponseCount), or
// an empty text for any other value.
constexpr const char* impulseResponseNameOf (int type) noexcept
{
    return type >= 1 && type <= emberhollow::impulseResponseCount ? emberhollow::impulseResponseNames[type - 1] : "";
}

// How a value reads as text, for hosts and on the panel (ParameterText.h).
enum class ReadoutFormat
{
    seconds,    // "length" as the seconds of response it keeps: "2.4 s" (1.0 is maxImpulseSeconds)
    percent,    // 0..1 as "35 %"
    toneFilter, // the filter the tone law sets: "LP 4.2 kHz", "HP 486 Hz", "flat"
    stepName,   // a stepped value's name (valueText): "Mid", "Dubb king 1"
    dwell,      // the drive as hardware marks it, 0..10: "4.5"
    milliseconds, // "120 ms"
    lowCut      // the low cut's law (lowCutHz): "off", "100 Hz", "1.0 kHz"
};

struct ParameterDeclaration
{
    ReverbParameter parameter;
    const char* id;
    const char* name;
    double minimum, maximum, step, defaultValue; // in the parameter's own units
    bool stepped;                                // whole numbers that hosts step through
    const char* (*valueText) (int value) noexcept; // a stepped value's name (ReadoutFormat::stepName), else nullptr
    const char* unit;                            // the readout's unit ("s", "%"); empty when the readout names its own
    double deadBand;                             // a change this small or smaller does not rebuild or retune (0: any change does)
    double knobSkew;                             // the editor knob's skew: below 1 gives the low end more of the travel
    ReadoutFormat readout;
    int firstStateVersion;                       // the saved state's version that first held it
    bool momentary;                              // a trigger, not a setting: never saved, at rest after a restore

    // Hosts set and store every parameter mapped linearly onto 0..1.
    constexpr double toNormalised (double value) const { return (value - minimum) / (maximum - minimum); }
    constexpr double fromNormalised (double normalised) const { return minimum + normalised * (maximum - minimum); }
};

// A rebuild restarts the reverb's tail, and a retune is heard as a glide: a
// dead band of 0.05 keeps a slow drag of "length" or "tone" from doing either at
// every small step.
inline constexpr double draggedDeadBand = 0.05;

// The saved state's version that first held the player's controls; the
// first five were in every state (SavedStateBlock::unversioned).
inline constexpr int playerControlsStateVersion = 3;

// What hosts and the render tool call the crash trigger's two steps.
inline constexpr const char* crashNames[] = { "off", "kick" };

constexpr const char* crashNameOf (int step) noexcept
{
    return step >= 0 && step <= 1 ? crashNames[step] : "";
}

// The low cut's law: 0 is off, above it the cutoff rises on a log scale from
// LowCutFilter::minimumHz to maximumHz, so a host's linear automation lane
// gives every octave the same travel.
inline double lowCutHz (double lowcut) noexcept
{
    if (! (lowcut > 0.0))
        return 0.0;
    const double ratio = emberhollow::LowCutFilter::maximumHz / emberhollow::LowCutFilter::minimumHz;
    return emberhollow::LowCutFilter::minimumHz * std::pow (ratio, std::min (lowcut, 1.0));
}

// The law's inverse: the lowcut value of a cutoff (below the minimum: below 0, off).
inline double lowCutValueOf (double hz) noexcept
{
    const double ratio = emberhollow::LowCutFilter::maximumHz / emberhollow::LowCutFilter::minimumHz;
    return std::log (hz / emberhollow::LowCutFilter::minimumHz) / std::log (ratio);
}

// Most of the mix's useful range is below one half: the knob gives it more
// of its travel.
inline constexpr double mixKnobSkew = 0.6;

inline constexpr ParameterDeclaration parameterTable[parameterCount] = {
    // A share of maxImpulseSeconds.
    { ReverbParameter::length, "length", "Length", 0.01, 1.0, 0.01, 0.5, false, nullptr, "s", draggedDeadBand, 1.0, ReadoutFormat::seconds, 1, false },
    { ReverbParameter::mix, "mix", "Mix", 0.0, 1.0, 0.01, 0.5, false, nullptr, "%", 0.0, mixKnobSkew, ReadoutFormat::percent, 1, false },
    // "tone" and "type" are lower case as they have always been: hosts show these
    // names and saved projects carry them, so they stay exactly so.
    { ReverbParameter::tone, "tone", "tone", 0.0, 1.0, 0.01, 0.5, false, nullptr, "", draggedDeadBand, 1.0, ReadoutFormat::toneFilter, 1, false },
    { ReverbParameter::quality, "quality", "Quality", 1.0, 3.0, 1.0, 2.0, true, qualityNameOf, "", 0.0, 1.0, ReadoutFormat::stepName, 1, false },
    { ReverbParameter::type, "type", "type", 1.0, emberhollow::impulseResponseCount, 1.0, 1.0, true, impulseResponseNameOf, "", 0.0, 1.0, ReadoutFormat::stepName, 1, false },
    // The engine's dwell is 0..1: a tenth of this.
    { ReverbParameter::dwell, "dwell", "Dwell", 0.0, 10.0, 0.01, 0.0, false, nullptr, "", 0.0, 1.0, ReadoutFormat::dwell, playerControlsStateVersion, false },
    // Short pre-delays are the common ones: the knob gives them more of its travel.
    { ReverbParameter::predelay, "predelay", "Pre-delay", 0.0, emberhollow::PreDelayLine::maxSeconds * 1000.0, 0.1, 0.0, false, nullptr, "ms", 0.0, 0.5,
      ReadoutFormat::milliseconds, playerControlsStateVersion, false },
    { ReverbParameter::lowcut, "lowcut", "Low cut", 0.0, 1.0, 0.001, 0.0, false, nullptr, "", 0.0, 1.0, ReadoutFormat::lowCut, playerControlsStateVersion, false },
    // Its rising edge kicks the tank.
    { ReverbParameter::crash, "crash", "Crash", 0.0, 1.0, 1.0, 0.0, true, crashNameOf, "", 0.0, 1.0, ReadoutFormat::stepName, playerControlsStateVersion, true },
};

constexpr int indexOf (ReverbParameter parameter) noexcept { return static_cast<int> (parameter); }

constexpr const ParameterDeclaration& declarationOf (ReverbParameter parameter) noexcept
{
    return parameterTable[indexOf (parameter)];
}

// The 0..1 value a host sets for `value` in the parameter's own units.
constexpr double normalisedValue (ReverbParameter parameter, double value) noexcept
{
    return declarationOf (parameter).toNormalised (value);
}

// Seconds of response that a "length" value keeps at most.
constexpr double lengthSeconds (double length) noexcept { return emberhollow::maxImpulseSeconds * length; }

static_assert ([] {
    for (int k = 0; k < parameterCount; ++k)
        if (indexOf (parameterTable[k].parameter) != k)
            return false;
    return true;
}(), "every declaration stands at its parameter's index");
