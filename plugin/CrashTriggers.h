#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The kicks of the tank in one host block, in the order of their samples: the
// "crash" parameter's rising edge kicks at the block's first sample at full
// strength, and every MIDI note-on at its own sample, its velocity the
// strength. A host that automates "crash" changes it between blocks, so the
// edge falls on the same stream sample however the host cuts the stream.
//
// Audio thread only; nothing allocates. A block holds at most maxPerBlock
// kicks: note-ons beyond that join the last one kept (the stronger wins), as
// do note-ons on one sample.
class CrashTriggers
{
public:
    static constexpr int maxPerBlock = 16;

    struct Kick
    {
        int offset;      // the block's sample
        float strength;  // 0..1
    };

    // Forgets the parameter's last state: held when processing starts, it
    // does not kick until it is let go and pressed again.
    void reset (bool crashHeld) noexcept;

    // Takes the kicks of a block of numSamples. A block of no samples keeps
    // its edge and note-ons for the next block's first sample.
    void collect (bool crashHeld, const juce::MidiBuffer& midi, int numSamples) noexcept;

    int size() const noexcept { return count; }
    const Kick& operator[] (int k) const noexcept { return kicks[static_cast<size_t> (k)]; }

private:
    void add (int offset, float strength) noexcept;

    std::array<Kick, maxPerBlock> kicks {};
    int count = 0;
    bool lastHeld = false;
    float pendingStrength = 0.0f; // from blocks of no samples
};
