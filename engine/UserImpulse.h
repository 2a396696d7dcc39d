#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/ImpulsePreparation.h"

// An impulse response of the user's own, converted to both impulse-response
// set rates (44.1 and 48 kHz) and held there, at most maxImpulseSeconds of it,
// so that a stage can be built from it at whichever rate the host runs.
// Immutable once made: the instance that loaded it and every stage built from
// it share it, on any thread.
class UserImpulse
{
public:
    static constexpr int maxChannels = 2;

    // The response as the file gave it: channelCount channels of length
    // samples at rate (at least maxImpulseSeconds of it when the file is that
    // long: what follows is never heard), and how long the whole file is.
    struct Source
    {
        std::array<const float*, maxChannels> channels {};
        int channelCount = 0;
        int length = 0;
        double rate = 0.0;
        double fileSeconds = 0.0;
    };

    // Converts the source to both set rates (ResponseResampler): allocates and
    // takes a few milliseconds, so run it on a background thread. Null for a
    // source with no samples, 1 or 2 channels, or when an allocation fails.
    static std::shared_ptr<const UserImpulse> make (const Source& source);

    // The response at a set rate (44100 picks the 44.1 kHz set, any other rate
    // the 48 kHz one), valid as long as this object.
    StoredResponse at (int setRate) const noexcept;

    int getChannelCount() const noexcept { return channelCount; }
    // The whole file's length, and the part of it "length" can use.
    double getFileSeconds() const noexcept { return fileSeconds; }
    double getUsedSeconds() const noexcept;
    std::size_t getMemoryBytes() const noexcept;

private:
    struct RateSet
    {
        std::array<std::vector<float>, maxChannels> channels;
        int fullLength = 0;
    };

    UserImpulse() = default;
    static bool convertInto (RateSet& set, const Source& source, int setRate);

    int channelCount = 0;
    double fileSeconds = 0.0;
    RateSet at44k, at48k;
};
