/*
 * Turns a parameter change into the work it asks of the reverb, by holding the parameter's present
 * value against the one last acted on. react() gives a remembered value a way to read the
 * parameter and a test for whether it moved: whole numbers move on any difference, length and tone
 * only beyond the dead band in the parameter table. adopt() takes the present values without
 * asking for work, so later changes are judged from there.
 */
#include "plugin/SettingReactions.h"

#include <cmath>

#include "plugin/ParameterTable.h"

namespace
{
bool movedBeyondDeadBand (ReverbParameter parameter, float value, float remembered)
{
    // The difference is taken in single precision and compared in double.
    return static_cast<double> (std::abs (value - remembered)) > declarationOf (parameter).deadBand;
}

bool differs (int value, int remembered) { return value != remembered; }
} // namespace

SettingReactions::Reaction SettingReactions::react (ReverbParameter parameter) noexcept
{
    Reaction reaction;

    switch (parameter)
    {
        case ReverbParameter::type:
        case ReverbParameter::quality:
        {
            // Both are followed before the results are combined. Called inside the || below, the
            // quality would be skipped whenever the type moved, and its remembered value would
            // stay behind.
            const bool typeMoved = lastType.follow ([this] { return parameters.typeNumber(); }, differs);
            const bool qualityMoved = lastQuality.follow ([this] { return parameters.qualityNumber(); }, differs);
            reaction.pickBuiltIn = typeMoved;
            reaction.rebuild = typeMoved || qualityMoved;
            // Set even when neither number moved, unlike the two flags above.
            reaction.layout = true;
            break;
        }

        case ReverbParameter::length:
            reaction.rebuild = lastLength.follow ([this] { return parameters.length.get(); },
                                                  [] (float now, float remembered) { return movedBeyondDeadBand (ReverbParameter::length, now, remembered); });
            break;

        case ReverbParameter::tone:
            reaction.retune = lastTone.follow ([this] { return parameters.tone.get(); },
                                               [] (float now, float remembered) { return movedBeyondDeadBand (ReverbParameter::tone, now, remembered); });
            break;

        // Every block reads these; the crash's edge is the audio thread's to see.
        case ReverbParameter::mix:
        case ReverbParameter::dwell:
        case ReverbParameter::predelay:
        case ReverbParameter::lowcut:
        case ReverbParameter::crash:
            break;
    }

    return reaction;
}

void SettingReactions::adopt() noexcept
{
    lastLength.adopt ([this] { return parameters.length.get(); });
    lastType.adopt ([this] { return parameters.typeNumber(); });
    lastQuality.adopt ([this] { return parameters.qualityNumber(); });
    lastTone.adopt ([this] { return parameters.tone.get(); });
}
