#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

#include "engine/UserImpulse.h"

// The user's impulse response as a saved state carries it, so that a project
// sounds the same on a machine without the file: the file's name and length,
// and its samples as far as the reverb can ever use them (maxImpulseSeconds
// and a little more for the rate converter's filter), at the file's rate or,
// above 48 kHz, converted to 48 kHz, as 24-bit FLAC scaled to their peak.
//
// A response loaded from a file goes through the same FLAC as one restored from
// a state, so both sound exactly alike.
struct EmbeddedImpulse
{
    static constexpr double keptSeconds = emberhollow::maxImpulseSeconds + 0.1;
    static constexpr double highestKeptRate = 48000.0;
    // A float file's samples may lie beyond full scale, up to +120 dB.
    static constexpr double highestPeak = 1.0e6;
    static constexpr double longestFileSeconds = 60.0;
    static constexpr int longestName = 255; // characters of the file's name kept

    juce::String name;         // the file's name, shown in the menu
    double fileSeconds = 0.0;  // the whole file's length
    double rate = 0.0;         // of the kept samples: a whole number of Hz up to highestKeptRate
    int channels = 0;          // 1 or 2
    int length = 0;            // kept samples per channel
    double peak = 1.0;         // the FLAC's full scale
    juce::MemoryBlock flac;

    // Keeps what can be used of a file's samples (a file of fileSeconds at
    // rate), converting above highestKeptRate, and encodes it. Empty (no
    // channels) when that cannot be done, with why in whyNot, worded to
    // follow the file's name ("is silent once converted to 48 kHz").
    static EmbeddedImpulse fromSamples (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate, double fileSeconds,
                                        juce::String& whyNot);

    // The kept samples, or an empty buffer when the FLAC does not hold what the
    // fields say.
    juce::AudioBuffer<float> decode() const;

    // The response for the engine; null when the FLAC does not hold what the
    // fields say or memory runs out, with why in whyNot when given (worded
    // like fromSamples' reasons).
    std::shared_ptr<const emberhollow::UserImpulse> toUserImpulse (juce::String* whyNot = nullptr) const;

    // Whether the fields are in the ranges a kept response can have (a state
    // read from a host is checked with this before its FLAC is trusted).
    bool fieldsFit() const;

    // The FLAC's MD5, as a saved state names the bytes that follow it.
    juce::String flacChecksum() const;
};
