#include "engine/InputHistory.h"

#include <algorithm>

namespace emberhollow
{
InputHistory::InputHistory()
{
    for (auto& ring : rings)
    {
        ring = std::make_unique<std::atomic<float>[]> (static_cast<size_t> (capacity));
        for (int i = 0; i < capacity; ++i)
            ring[static_cast<size_t> (i)].store (0.0f, std::memory_order_relaxed);
    }
}

void InputHistory::reset() noexcept
{
    // The ring keeps its samples, so zerosBehind stays true of them.
    epoch.fetch_add (1, std::memory_order_acq_rel);
    claimed.store (0, std::memory_order_relaxed);
    written.store (0, std::memory_order_release);
}

void InputHistory::claim (long long end) noexcept
{
    // Ordered before the samples by their release stores.
    claimed.store (end, std::memory_order_relaxed);
}

void InputHistory::write (const float* const* samples, int numChannels, int count) noexcept
{
    const long long start = written.load (std::memory_order_relaxed);
    claim (start + count);

    for (int c = 0; c < maxChannels; ++c)
    {
        const float* source = samples[std::min (c, numChannels - 1)];
        auto* ring = rings[c].get();
        forEachPosition (start, count, [ring, source] (int index, int i) { ring[index].store (source[i], std::memory_order_release); });
    }

    zerosBehind = 0;
    written.store (start + count, std::memory_order_release);
}

void InputHistory::writeSilence (int count) noexcept
{
    const long long start = written.load (std::memory_order_relaxed);
    count = std::max (count, 0);
    claim (start + count);

    // Once a whole ring of zeros has been written, every sample is zero
    // already: a long silence costs nothing more.
    const int stores = std::min (count, capacity - zerosBehind);
    for (int c = 0; c < maxChannels; ++c)
    {
        auto* ring = rings[c].get();
        forEachPosition (start, stores, [ring] (int index, int) { ring[index].store (0.0f, std::memory_order_release); });
    }

    zerosBehind = static_cast<int> (std::min<long long> (capacity, static_cast<long long> (zerosBehind) + count));
    written.store (start + count, std::memory_order_release);
}

bool InputHistory::read (int channel, long long from, int count, float* out, unsigned epochSeen) const noexcept
{
    if (channel < 0 || channel >= maxChannels || from < 0 || count < 0 || count > capacity)
        return false;

    if (getEpoch() != epochSeen || from + count > getWritten())
        return false;

    const auto* ring = rings[channel].get();
    forEachPosition (from, count, [ring, out] (int index, int i) { out[i] = ring[index].load (std::memory_order_acquire); });

    // Claimed for a later write while it was copied, or reset: the copy is no
    // good. A sample of a later write, read by an acquire load, brings its claim.
    return claimed.load (std::memory_order_relaxed) - from <= capacity && getEpoch() == epochSeen;
}
} // namespace emberhollow
