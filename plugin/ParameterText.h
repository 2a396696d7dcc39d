#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#include "plugin/ParameterTable.h"

// The one home of how a parameter's value reads as text. The host's texts
// (VST3 value strings, LV2 scale-point labels) and the editor's readouts and
// menus all come from here, so what a host shows and what the panel shows
// cannot differ. Any thread; allocates (juce::String).

// The text of `value`, in the parameter's own units (length 0.01..1, mix and
// tone 0..1, quality 1..3, type 1..38, dwell 0..10, pre-delay in ms, low cut
// 0..1, crash 0..1): "2.0 s", "50 %", "LP 4.2 kHz", "flat", "Mid", the
// response's name, "4.5", "120 ms", "off" or "100 Hz", "off" or "kick".
juce::String parameterText (ReverbParameter parameter, double value);

// Seconds of response as "length" reads them: "0.52 s", "2.4 s". The panel
// uses it for what of a response is used, which can be less than the setting.
juce::String secondsText (double seconds);

// The value, in the parameter's own units, that a text typed into a host's
// field names, or nothing when it names none. It reads what parameterText
// writes and the short forms people type: "2.0 s", "2 s", "2", "500 ms";
// "50 %", "50"; "LP 4.2 kHz", "HP 486 Hz", "flat", or tone's bare 0..1 value;
// "Mid" or "2"; a response's name or number; "4.5"; "120 ms", "120", "0.12 s";
// "off", "100 Hz", "1 kHz", "100"; "kick" or "1". Case and spaces do not matter.
// Values beyond the range are returned as they are: hosts clamp them.
std::optional<double> parameterValueFromText (ReverbParameter parameter, const juce::String& text);

// What quality step 1..3 does to the reverb (the dry signal is never touched):
// its bandwidth, the delay it adds and what it costs, at host rates of 44.1 and
// 48 kHz. One sentence each, for the panel's tooltip, the render tool's --help
// and the README; an empty text for any other value.
const char* qualityDescription (int quality) noexcept;
