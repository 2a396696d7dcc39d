#pragma once

#include <juce_core/juce_core.h>

#include "plugin/ParameterTable.h"

// The value a knob shows while it is hovered or dragged, in the readout format
// and unit its parameter's declaration names (ReadoutFormat): "2.4 s" for length,
// "35 %" for mix, and for tone the filter it sets ("LP 4.2 kHz", "HP 486 Hz",
// or "flat" in the dead zone).
// The texts the host shows for the parameters are the parameters' own.
juce::String knobReadoutText (ReverbParameter parameter, float value);

// Seconds of response as the length readout writes them: "0.52 s", "2.4 s".
juce::String secondsReadoutText (double seconds);
