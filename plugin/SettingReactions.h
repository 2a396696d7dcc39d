#pragma once

#include "plugin/RememberedValue.h"
#include "plugin/ReverbParameters.h"

// What a parameter change asks of the reverb, decided against the settings
// the reverb last acted on: a change of "type" or "quality" rebuilds when
// either moved (a new "type" also picks the built-in response), "length"
// rebuilds when it moved beyond its dead band, "tone" retunes beyond its dead
// band, "mix" and the player's controls ask nothing (every block reads them).
//
// Threads: react() runs on whichever thread changed the parameter, two at once
// when the editor and automation meet; the remembered values are safe for that
// (RememberedValue). adopt() runs in prepareToPlay.
class SettingReactions
{
public:
    explicit SettingReactions (const ReverbParameters& watched) noexcept : parameters (watched) {}

    struct Reaction
    {
        bool pickBuiltIn = false; // the file, if any, stays loaded, unused
        bool rebuild = false;
        bool retune = false;      // apply the tone law to remembered().tone
        bool layout = false;      // the editor shows the change
    };

    Reaction react (ReverbParameter parameter) noexcept;

    // Takes every parameter as it is now.
    void adopt() noexcept;

    // The settings last acted on (-1 before the first change or adopt()).
    struct Remembered
    {
        int type, quality;
        float length, tone;
    };
    Remembered remembered() const noexcept { return { lastType.get(), lastQuality.get(), lastLength.get(), lastTone.get() }; }

private:
    const ReverbParameters& parameters;
    RememberedValue<int> lastType { -1 };
    RememberedValue<int> lastQuality { -1 };
    RememberedValue<float> lastLength { -1.0f };
    RememberedValue<float> lastTone { -1.0f };
};
