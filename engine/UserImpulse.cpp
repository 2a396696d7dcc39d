/*
 * Keeps a copy of an impulse at its own rate and hands it out at whatever rate is asked for,
 * converting once per rate. at() finds or adds the set for the rate under a lock, converts it
 * outside that lock, and returns pointers into it. Failures come back as a null pointer or an
 * empty response, not as exceptions.
 */
#include "engine/UserImpulse.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/ResponseResampler.h"

namespace emberhollow
{
std::shared_ptr<const UserImpulse> UserImpulse::make (const Source& source)
{
    // Written as a negated comparison so that a NaN rate is refused too.
    if (source.channelCount < 1 || source.channelCount > maxChannels || source.length < 1 || ! (source.rate > 0.0))
        return nullptr;

    for (int c = 0; c < source.channelCount; ++c)
        if (source.channels[static_cast<size_t> (c)] == nullptr)
            return nullptr;

    try
    {
        std::shared_ptr<UserImpulse> impulse (new UserImpulse());
        impulse->channelCount = source.channelCount;
        // The duration is never less than the samples given: 96000 at 48 kHz make it at least 2 s,
        // while a longer stated duration stands.
        impulse->fileSeconds = std::max (source.fileSeconds, source.length / source.rate);
        impulse->sourceRate = source.rate;

        for (int c = 0; c < source.channelCount; ++c)
            impulse->source[static_cast<size_t> (c)].assign (source.channels[static_cast<size_t> (c)], source.channels[static_cast<size_t> (c)] + source.length);

        return impulse;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

UserImpulse::RateSet* UserImpulse::setFor (int setRate) const noexcept
{
    std::lock_guard<std::mutex> lock (setsLock);

    for (auto& set : sets)
        if (set.setRate == setRate)
            return &set;

    try
    {
        // The caller uses the set's address after the lock is released, so adding sets must not
        // move those already there.
        auto& set = sets.emplace_back();
        const auto lengths = lengthsAt (setRate);
        set.setRate = setRate;
        set.fullLength = lengths.fullLength;
        set.heldLength = lengths.length;
        return &set;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void UserImpulse::convert (RateSet& set) const noexcept
{
    try
    {
        for (int c = 0; c < channelCount; ++c)
        {
            const auto& from = source[static_cast<size_t> (c)];
            const auto converted = ResponseResampler::convert (from.data(), static_cast<int> (from.size()), sourceRate, set.setRate);

            // convertedWell stays false, and as call_once() does not run again, at() returns an
            // empty response for this rate from then on.
            if (converted.empty())
                return;

            auto& samples = set.channels[static_cast<size_t> (c)];
            // Every channel gets exactly heldLength samples: a longer conversion is cut, a shorter
            // one ends in zeros.
            samples.assign (static_cast<size_t> (set.heldLength), 0.0f);
            std::copy_n (converted.begin(), std::min (set.heldLength, static_cast<int> (converted.size())), samples.begin());
        }

        set.convertedWell = true;
    }
    catch (const std::bad_alloc&)
    {
        // Swapping with an empty vector gives the memory back, which clear() would not.
        for (auto& channel : set.channels)
            std::vector<float>().swap (channel);
    }
}

// The whole file at the set rate; what is held of it stops at
// maxImpulseSeconds (the most "length" keeps).
StoredResponse UserImpulse::lengthsAt (int setRate) const noexcept
{
    StoredResponse response;
    response.channelCount = channelCount;
    // At least one sample, as the converter gives it: a few samples at 384 kHz
    // are less than half of one at 44.1 kHz.
    response.fullLength = static_cast<int> (std::clamp<long long> (std::llround (fileSeconds * std::max (setRate, 0)), 1, 1LL << 30));
    // A rate of zero or below gives a full length of 1 and a held length of 0.
    response.length = std::min (response.fullLength, maxImpulseSeconds * std::max (setRate, 0));
    return response;
}

StoredResponse UserImpulse::at (int setRate) const noexcept
{
    auto* set = setFor (setRate);
    if (set == nullptr)
        return {};

    // Threads asking for the same rate wait here until its one conversion is done, so the samples
    // are complete when read below.
    std::call_once (set->converted, [this, set] { convert (*set); });

    if (! set->convertedWell)
        return {};

    auto response = lengthsAt (setRate);
    for (int c = 0; c < channelCount; ++c)
        response.channels[static_cast<size_t> (c)] = set->channels[static_cast<size_t> (c)].data();
    return response;
}

double UserImpulse::getUsedSeconds() const noexcept
{
    // The same cap in seconds that lengthsAt() applies in samples.
    return std::min (fileSeconds, static_cast<double> (maxImpulseSeconds));
}
} // namespace emberhollow
