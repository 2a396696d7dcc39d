#include "engine/UserImpulse.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/ResponseResampler.h"

std::shared_ptr<const UserImpulse> UserImpulse::make (const Source& source)
{
    if (source.channelCount < 1 || source.channelCount > maxChannels || source.length < 1 || ! (source.rate > 0.0))
        return nullptr;

    for (int c = 0; c < source.channelCount; ++c)
        if (source.channels[static_cast<size_t> (c)] == nullptr)
            return nullptr;

    try
    {
        std::shared_ptr<UserImpulse> impulse (new UserImpulse());
        impulse->channelCount = source.channelCount;
        impulse->fileSeconds = std::max (source.fileSeconds, source.length / source.rate);

        if (! convertInto (impulse->at44k, source, 44100) || ! convertInto (impulse->at48k, source, 48000))
            return nullptr;

        return impulse;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// Whole file at the set rate, in samples; what is held of it stops at
// maxImpulseSeconds (the most "length" keeps).
bool UserImpulse::convertInto (RateSet& set, const Source& source, int setRate)
{
    set.fullLength = static_cast<int> (std::min<long long> (std::llround (source.fileSeconds * setRate), 1LL << 30));
    const int held = std::min (set.fullLength, maxImpulseSeconds * setRate);

    for (int c = 0; c < source.channelCount; ++c)
    {
        const auto converted = ResponseResampler::convert (source.channels[static_cast<size_t> (c)], source.length, source.rate, setRate);

        if (converted.empty())
            return false;

        auto& samples = set.channels[static_cast<size_t> (c)];
        samples.assign (static_cast<size_t> (held), 0.0f);
        std::copy_n (converted.begin(), std::min (held, static_cast<int> (converted.size())), samples.begin());
    }

    return true;
}

StoredResponse UserImpulse::at (int setRate) const noexcept
{
    const auto& set = setRate == 44100 ? at44k : at48k;
    StoredResponse response;
    response.channelCount = channelCount;
    for (int c = 0; c < channelCount; ++c)
        response.channels[static_cast<size_t> (c)] = set.channels[static_cast<size_t> (c)].data();
    response.length = static_cast<int> (set.channels[0].size());
    response.fullLength = set.fullLength;
    return response;
}

double UserImpulse::getUsedSeconds() const noexcept
{
    return std::min (fileSeconds, static_cast<double> (maxImpulseSeconds));
}

std::size_t UserImpulse::getMemoryBytes() const noexcept
{
    std::size_t bytes = sizeof (*this);
    for (const auto* set : { &at44k, &at48k })
        for (const auto& channel : set->channels)
            bytes += channel.capacity() * sizeof (float);
    return bytes;
}
