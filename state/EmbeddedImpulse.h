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
    static constexpr double keptSeconds = maxImpulseSeconds + 0.1;
    static constexpr double highestKeptRate = 48000.0;

    juce::String name;         // the file's name, shown in the menu
    double fileSeconds = 0.0;  // the whole file's length
    double rate = 0.0;         // of the kept samples: a whole number of Hz up to highestKeptRate
    int channels = 0;          // 1 or 2
    int length = 0;            // kept samples per channel
    double peak = 1.0;         // the FLAC's full scale
    juce::MemoryBlock flac;

    // Keeps what can be used of a file's samples (a file of fileSeconds at
    // rate), converting above highestKeptRate, and encodes it. Empty (no
    // channels) when the samples cannot be converted or encoded.
    static EmbeddedImpulse fromSamples (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate, double fileSeconds);

    // The kept samples, or an empty buffer when the FLAC does not hold what the
    // fields say.
    juce::AudioBuffer<float> decode() const;

    // The response for the engine (null when decoding or converting fails).
    std::shared_ptr<const UserImpulse> toUserImpulse() const;

    // The saved-state form: an element with the fields and the FLAC's MD5 (the
    // FLAC itself travels after the state's XML, unencoded).
    std::unique_ptr<juce::XmlElement> toXml() const;
    // Reads an element written by toXml() with its FLAC bytes. Nothing for an
    // element whose fields are out of range or whose bytes do not match the MD5.
    static std::optional<EmbeddedImpulse> fromXml (const juce::XmlElement& element, const void* flacBytes, size_t size);

    static const juce::Identifier tag;
};
