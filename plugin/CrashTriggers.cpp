/*
 * Turns a parameter edge and note-ons into a short list of kicks with rising offsets. collect()
 * rebuilds the list for each block, while lastHeld and pendingStrength carry over, so blocks of no
 * samples must be passed in too.
 */
#include "plugin/CrashTriggers.h"

#include <algorithm>

void CrashTriggers::reset (bool crashHeld) noexcept
{
    count = 0;
    lastHeld = crashHeld;
    pendingStrength = 0.0f;
}

void CrashTriggers::collect (bool crashHeld, const juce::MidiBuffer& midi, int numSamples) noexcept
{
    count = 0;
    float atStart = pendingStrength;

    if (crashHeld && ! lastHeld)
        atStart = 1.0f;
    lastHeld = crashHeld;

    if (numSamples <= 0)
    {
        // No offset exists here, so only the strongest is kept: velocities 0.4 and 0.7 leave 0.7,
        // also across several such blocks.
        for (const auto metadata : midi)
            if (const auto message = metadata.getMessage(); message.isNoteOn())
                atStart = std::max (atStart, message.getFloatVelocity());
        pendingStrength = atStart;
        return;
    }

    pendingStrength = 0.0f;
    if (atStart > 0.0f)
        add (0, atStart);

    // JUCE's MidiBuffer keeps its events in the order of their samples.
    for (const auto metadata : midi)
        if (const auto message = metadata.getMessage(); message.isNoteOn())
            add (std::clamp (metadata.samplePosition, 0, numSamples - 1), message.getFloatVelocity());
}

void CrashTriggers::add (int offset, float strength) noexcept
{
    if (strength <= 0.0f)
        return;

    // Offsets arrive in order, so comparing with the last kick is enough. Once the list is full, a
    // later note can raise the last strength but not move its offset.
    if (count > 0 && (kicks[static_cast<size_t> (count - 1)].offset == offset || count == maxPerBlock))
    {
        auto& last = kicks[static_cast<size_t> (count - 1)];
        last.strength = std::max (last.strength, strength);
        return;
    }

    kicks[static_cast<size_t> (count++)] = { offset, std::min (strength, 1.0f) };
}
