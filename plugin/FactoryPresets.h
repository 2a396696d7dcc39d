#pragma once

#include <array>
#include <iterator>
#include <string_view>

#include "plugin/ParameterTable.h"

// The factory bank: starting points grouped by use, which hosts see as the
// plug-in's program list (in this order) and the panel's menu shows by group.
// A preset names parameters by ID with a value in the parameter's own units
// (ParameterTable.h: "dwell" 0..10 as the panel shows it, "predelay" in ms),
// but "lowcut" in Hz with 0 for off, which recall turns into the parameter's
// law (lowCutValueOf); recall gives every parameter the plug-in has its value here, or its
// default when the preset does not name it. A preset may name parameters a
// build does not have: they are passed over, so the bank stays whole across
// builds. Hosts store a program by its index: presets are only ever added at
// the end.

struct PresetSetting
{
    const char* id = nullptr; // null: an unused place
    double value = 0.0;       // in the parameter's own units
};

struct FactoryPreset
{
    const char* group;
    const char* name;
    std::array<PresetSetting, 8> settings;
};

inline constexpr const char* factoryPresetGroups[] = { "Guitar", "Drums", "Vocals", "Keys and pads", "Lo-fi", "Sound design" };

// Quality 1 is Low, 2 Mid, 3 High. "type" is the response's number (ImpulseNames.h).
inline constexpr FactoryPreset factoryPresets[] = {
    { "Guitar", "Surf Guitar Drip", { { { "type", 1 }, { "length", 0.55 }, { "mix", 0.45 }, { "tone", 0.5 }, { "quality", 2 }, { "dwell", 7.5 }, { "predelay", 0 }, { "lowcut", 0 } } } },
    { "Guitar", "Clean Amp Spring", { { { "type", 4 }, { "length", 0.45 }, { "mix", 0.3 }, { "tone", 0.5 }, { "quality", 2 }, { "dwell", 4.5 }, { "predelay", 8 }, { "lowcut", 80 } } } },
    { "Guitar", "Twangy Lead Splash", { { { "type", 3 }, { "length", 0.35 }, { "mix", 0.35 }, { "tone", 0.6 }, { "quality", 3 }, { "dwell", 5.5 }, { "predelay", 12 }, { "lowcut", 150 } } } },
    { "Guitar", "Dark Blues Tank", { { { "type", 5 }, { "length", 0.6 }, { "mix", 0.3 }, { "tone", 0.3 }, { "quality", 2 }, { "dwell", 4 }, { "predelay", 0 }, { "lowcut", 60 } } } },
    { "Guitar", "Heavy Amp Ring", { { { "type", 16 }, { "length", 0.3 }, { "mix", 0.2 }, { "tone", 0.5 }, { "quality", 2 }, { "dwell", 3 }, { "predelay", 20 }, { "lowcut", 200 } } } },
    { "Drums", "Dub Snare Splash", { { { "type", 7 }, { "length", 0.8 }, { "mix", 0.55 }, { "tone", 0.5 }, { "quality", 2 }, { "dwell", 8 }, { "predelay", 0 }, { "lowcut", 250 } } } },
    { "Drums", "Rimshot Boing", { { { "type", 6 }, { "length", 0.5 }, { "mix", 0.4 }, { "tone", 0.6 }, { "quality", 3 }, { "dwell", 6.5 }, { "predelay", 5 }, { "lowcut", 300 } } } },
    { "Drums", "Roomy Kit Spring", { { { "type", 37 }, { "length", 0.3 }, { "mix", 0.15 }, { "tone", 0.5 }, { "quality", 2 }, { "dwell", 3.5 }, { "predelay", 10 }, { "lowcut", 120 } } } },
    { "Drums", "Tape Echo Hats", { { { "type", 22 }, { "length", 0.45 }, { "mix", 0.25 }, { "tone", 0.62 }, { "quality", 3 }, { "dwell", 3 }, { "predelay", 0 }, { "lowcut", 500 } } } },
    { "Drums", "Long Dub Throw", { { { "type", 8 }, { "length", 1.0 }, { "mix", 0.7 }, { "tone", 0.4 }, { "quality", 2 }, { "dwell", 9 }, { "predelay", 40 }, { "lowcut", 200 } } } },
    { "Vocals", "Tape Slap Vocal", { { { "type", 17 }, { "length", 0.25 }, { "mix", 0.22 }, { "tone", 0.5 }, { "quality", 3 }, { "dwell", 3 }, { "predelay", 0 }, { "lowcut", 150 } } } },
    { "Vocals", "Airy Vocal Spring", { { { "type", 38 }, { "length", 0.5 }, { "mix", 0.2 }, { "tone", 0.58 }, { "quality", 3 }, { "dwell", 4 }, { "predelay", 30 }, { "lowcut", 200 } } } },
    { "Vocals", "Doubled Echo Voice", { { { "type", 19 }, { "length", 0.35 }, { "mix", 0.3 }, { "tone", 0.5 }, { "quality", 3 }, { "dwell", 3.5 }, { "predelay", 15 }, { "lowcut", 180 } } } },
    { "Vocals", "Warm Ballad Tail", { { { "type", 14 }, { "length", 0.7 }, { "mix", 0.25 }, { "tone", 0.4 }, { "quality", 2 }, { "dwell", 4.5 }, { "predelay", 60 }, { "lowcut", 120 } } } },
    { "Keys and pads", "Dark Wash for Keys", { { { "type", 11 }, { "length", 0.9 }, { "mix", 0.5 }, { "tone", 0.25 }, { "quality", 2 }, { "dwell", 6 }, { "predelay", 25 }, { "lowcut", 60 } } } },
    { "Keys and pads", "Electric Piano Shimmer", { { { "type", 12 }, { "length", 0.6 }, { "mix", 0.35 }, { "tone", 0.6 }, { "quality", 3 }, { "dwell", 5 }, { "predelay", 20 }, { "lowcut", 100 } } } },
    { "Keys and pads", "Organ Tank", { { { "type", 2 }, { "length", 0.55 }, { "mix", 0.35 }, { "tone", 0.5 }, { "quality", 2 }, { "dwell", 5 }, { "predelay", 0 }, { "lowcut", 80 } } } },
    { "Keys and pads", "Endless Pad Echoes", { { { "type", 21 }, { "length", 1.0 }, { "mix", 0.6 }, { "tone", 0.35 }, { "quality", 2 }, { "dwell", 5.5 }, { "predelay", 80 }, { "lowcut", 100 } } } },
    { "Lo-fi", "Lo-fi Low Spring", { { { "type", 10 }, { "length", 0.5 }, { "mix", 0.45 }, { "tone", 0.3 }, { "quality", 1 }, { "dwell", 6 }, { "predelay", 0 }, { "lowcut", 200 } } } },
    { "Lo-fi", "Worn Cassette Echo", { { { "type", 25 }, { "length", 0.6 }, { "mix", 0.4 }, { "tone", 0.2 }, { "quality", 1 }, { "dwell", 4 }, { "predelay", 10 }, { "lowcut", 300 } } } },
    { "Lo-fi", "Small Radio Spring", { { { "type", 36 }, { "length", 0.35 }, { "mix", 0.5 }, { "tone", 0.68 }, { "quality", 1 }, { "dwell", 5 }, { "predelay", 0 }, { "lowcut", 600 } } } },
    { "Sound design", "Crash Heavy Thunder", { { { "type", 35 }, { "length", 1.0 }, { "mix", 0.8 }, { "tone", 0.45 }, { "quality", 2 }, { "dwell", 10 }, { "predelay", 0 }, { "lowcut", 0 } } } },
    { "Sound design", "Metal Sheet Rattle", { { { "type", 16 }, { "length", 0.8 }, { "mix", 0.75 }, { "tone", 0.7 }, { "quality", 3 }, { "dwell", 9 }, { "predelay", 50 }, { "lowcut", 400 } } } },
    { "Sound design", "Far Away Transmission", { { { "type", 34 }, { "length", 0.9 }, { "mix", 1.0 }, { "tone", 0.75 }, { "quality", 1 }, { "dwell", 7 }, { "predelay", 250 }, { "lowcut", 1000 } } } },
    { "Sound design", "Drowned Spring", { { { "type", 9 }, { "length", 1.0 }, { "mix", 0.9 }, { "tone", 0.15 }, { "quality", 2 }, { "dwell", 8.5 }, { "predelay", 120 }, { "lowcut", 40 } } } },
};

inline constexpr int factoryPresetCount = static_cast<int> (std::size (factoryPresets));

// The preset's setting of parameter `id`, or null when it leaves it at its default.
constexpr const PresetSetting* settingOf (const FactoryPreset& preset, std::string_view id) noexcept
{
    for (const auto& setting : preset.settings)
        if (setting.id != nullptr && id == setting.id)
            return &setting;
    return nullptr;
}

// A setting's value in its parameter's own units: the bank writes "lowcut" in
// Hz (0 for off), which is the parameter's law of that cutoff.
inline double valueInUnits (const PresetSetting& setting) noexcept
{
    if (std::string_view (setting.id) == "lowcut")
        return setting.value > 0.0 ? lowCutValueOf (setting.value) : 0.0;
    return setting.value;
}

static_assert (factoryPresetCount >= 20 && factoryPresetCount <= 30, "a bank of 20 to 30 starting points");
