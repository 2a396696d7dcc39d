#pragma once

#include <atomic>
#include <optional>

#include "state/EmbeddedImpulse.h"

// Reads an impulse-response file for the reverb: WAV, AIFF or FLAC, mono or
// stereo, 8 to 384 kHz, 16/24/32-bit integer or float, up to 60 s. The file is
// read a stretch at a time, so any file takes the same memory, and every
// sample is checked; what the reverb can use of it becomes an EmbeddedImpulse.
// Anything else is refused with a message that names the file and says what
// is wrong. Slow for long files: run it on a background thread.
class ImpulseFileReader
{
public:
    static constexpr double lowestRate = 8000.0;
    static constexpr double highestRate = 384000.0;
    static constexpr double longestSeconds = EmbeddedImpulse::longestFileSeconds;

    struct Result
    {
        std::optional<EmbeddedImpulse> impulse; // set when the file was read
        juce::String problem;                   // why not, otherwise
    };

    // stop, when given, is polled between stretches: once it is true the read
    // gives up and returns no impulse and no problem.
    static Result read (const juce::File& file, const std::atomic<bool>* stop = nullptr);
};
