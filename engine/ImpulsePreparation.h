#pragma once

#include <array>
#include <vector>

namespace emberhollow
{
// Fitting a stored impulse response to the current settings: the set for the
// host rate, shortened and faded to "length", decimated to the processing rate
// that "quality" asks for. Runs off the audio thread (allocates).

// The longest response "length" can keep: 4 s at 48 kHz (the highest set rate).
inline constexpr int maxImpulseSeconds = 4;
inline constexpr int maxImpulseSamples = maxImpulseSeconds * 48000;

// A response as it is stored at one set rate: a built-in one (one channel) or
// the user's own (one or two), valid while its owner lives.
struct StoredResponse
{
    std::array<const float*, 2> channels {};
    int channelCount = 0;
    int length = 0;      // samples held
    int fullLength = 0;  // samples of the whole response: more than held when it was cut at maxImpulseSeconds
};

// Built-in response `number` (1..38) of the stored set for setRate (44100 picks
// the 44.1 kHz set, any other rate the 48 kHz one); no channels for an unknown
// number. BuiltInResponse has it at any set rate.
StoredResponse builtInResponse (int setRate, int number) noexcept;

struct PreparedImpulse
{
    std::vector<float> samples;       // at setRate / factor; the first or only channel
    std::vector<float> secondChannel; // the second channel of a stereo response, else empty
    int setRate = 44100;
    int factor = 1;              // processing-rate factor f of the quality
    int delaySamples = 0;        // the decimating filter's delay, at the processing rate
};

// Samples of a response kept at `length` (0.01..1) at setRate: all of it when
// the whole response fits in length x 4 s, otherwise that many samples rounded
// down to a multiple of 4. 0 for a response with no channels.
int keptImpulseLength (const StoredResponse& response, int setRate, float length) noexcept;
// The same for built-in response `number` (0 for an unknown number).
int keptImpulseLength (int setRate, int number, float length) noexcept;

// Gain that brings pink noise (20 Hz to 20 kHz) through the response out at
// the level it went in. The stored responses have unit energy, which matches
// the dry level only for white noise; music, like pink noise, carries most of
// its energy low, where a spring's response is strongest. A cut that holds
// next to nothing (the silence before a tape echo's first repeat) is raised by
// at most maximumLevelGain, so it never turns low-level residue into a loud one.
inline constexpr float maximumLevelGain = 16.0f; // +24 dB
// Two channels get one gain, from their mean power, so the stereo image stays.
float pinkNoiseLevelGain (const float* samples, int count, int rate);
float pinkNoiseLevelGain (const std::vector<const float*>& channels, int count, int rate);

// The response as the convolution engine gets it: kept to "length", scaled by
// its pink-noise level gain (so the wet at "mix" 1 is as loud as the dry at
// every type and length), and, above "High" quality's full rate, decimated by
// f with a Kaiser-windowed sinc low-pass whose weight keeps the wet level:
// ceil ((kept + N) / f) samples, the filter's whole output (order N). A
// response of any length from one sample on is used whole.
// outputChannels (1 or 2) is what the stage runs: a stereo response feeds two
// channels each its own, and one channel the mean of the two; a mono response
// has one channel either way.
PreparedImpulse prepareImpulse (const StoredResponse& response, int setRate, int quality, float length, int outputChannels);
// Built-in response `number`, one channel.
PreparedImpulse prepareImpulse (int setRate, int quality, int number, float length);
} // namespace emberhollow
