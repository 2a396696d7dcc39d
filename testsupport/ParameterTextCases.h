#pragma once

#include <vector>

#include "plugin/ParameterTable.h"

// What a host shows for a parameter's value, and texts a user may type that
// name the same value: the panel's texts, read back in their short forms too.
// The VST3 and LV2 tests hold the built module to them.
struct ParameterTextCase
{
    ReverbParameter parameter;
    double value; // in the parameter's own units
    const char* shown;
    std::vector<const char*> alsoRead; // besides `shown` itself
};

inline const std::vector<ParameterTextCase> parameterTextCases = {
    { ReverbParameter::length, 0.5, "2.0 s", { "2", "2 s", "2s", "2000 ms" } },
    { ReverbParameter::length, 0.13, "0.52 s", { "520 ms", "0.52" } },
    { ReverbParameter::length, 1.0, "4.0 s", { "4" } },
    { ReverbParameter::mix, 0.5, "50 %", { "50", "50%" } },
    { ReverbParameter::mix, 0.35, "35 %", { "35" } },
    { ReverbParameter::mix, 0.0, "0 %", { "0" } },
    { ReverbParameter::tone, 0.3, "LP 4.2 kHz", { "lp 4.2khz", "LP 4248 Hz" } },
    { ReverbParameter::tone, 0.8, "HP 486 Hz", { "hp 486" } },
    { ReverbParameter::tone, 1.0, "HP 5.0 kHz", {} },
    { ReverbParameter::tone, 0.5, "flat", { "Flat", "0.5" } },
    { ReverbParameter::quality, 1, "Low", { "low", "1" } },
    { ReverbParameter::quality, 2, "Mid", { "MID", "2" } },
    { ReverbParameter::quality, 3, "High", { "3" } },
    { ReverbParameter::type, 1, "70's Spring", { "1" } },
    { ReverbParameter::type, 7, "Dubb king 1", { "dubb king 1", "7" } },
    { ReverbParameter::type, 21, "Mode 05 long", { "21" } },
    { ReverbParameter::dwell, 0.0, "0.0", { "0" } },
    { ReverbParameter::dwell, 4.5, "4.5", { "4.50" } },
    { ReverbParameter::dwell, 10.0, "10.0", { "10" } },
    { ReverbParameter::predelay, 0.0, "0 ms", { "0", "0 s" } },
    { ReverbParameter::predelay, 120.0, "120 ms", { "120", "120ms", "0.12 s" } },
    { ReverbParameter::predelay, 250.0, "250 ms", {} },
    { ReverbParameter::lowcut, 0.0, "off", { "OFF" } },
    { ReverbParameter::lowcut, 0.5, "200 Hz", { "200", "0.2 kHz", "200hz" } },
    { ReverbParameter::lowcut, 1.0, "1.0 kHz", { "1000 Hz", "1 khz" } },
    { ReverbParameter::crash, 0, "off", { "0" } },
    { ReverbParameter::crash, 1, "kick", { "Kick", "1" } },
};

// Texts that name no value of any parameter.
inline const std::vector<const char*> textsNamingNoValue = { "", "abc", "2 kg", "Medium", "s" };
