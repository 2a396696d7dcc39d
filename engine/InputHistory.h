#pragma once

#include <algorithm>
#include <atomic>
#include <memory>

#include "engine/ImpulsePreparation.h"

namespace emberhollow
{
// The recent input of the convolution stages (the chain's set-rate signal, one
// or two channels), kept in a ring so that a stage built on the worker can be
// run over what the running reverb has heard and take over as if it had been
// running all along.
//
// The audio thread writes; the worker and the audio thread read. A reader
// takes a snapshot of getWritten() and getEpoch(), copies what it needs and
// gets told by read() whether the copy is good: the ring holds the last
// `capacity` samples, and a copy is good when no sample in it was overwritten
// while it was copied and no reset() came in between. A write first claims
// the positions it is about to fill (a count stored before the samples), then
// stores the samples as release atomics, then publishes them; a reader loads
// the samples as acquire atomics, so one that copied a sample of a later
// write sees that write's claim. (On x86 both are plain moves; standalone
// fences would do the same, but ThreadSanitizer cannot follow them.) So
// reader and writer never lock or wait.
//
// Threads: the constructor allocates (the ring is never reallocated, so a
// worker still reading while the chain is prepared reads memory that stays);
// reset() is for prepare, write() and writeSilence() for the audio thread,
// the rest for any thread.
class InputHistory
{
public:
    static constexpr int maxChannels = 2;
    // The longest response and its filters' ring-out, plus a second at 48 kHz
    // for what arrives while a stage is primed.
    static constexpr int historySamples = maxImpulseSamples + 4096;
    static constexpr int capacity = historySamples + 48000;

    InputHistory();

    // Forgets everything: the stream starts again at 0, and reads begun
    // before are told their copy is no good.
    void reset() noexcept;

    // Appends count samples of each channel (a missing second channel is stored as the first).
    void write (const float* const* samples, int numChannels, int count) noexcept;
    // Appends count zeros to each channel.
    void writeSilence (int count) noexcept;

    // Samples written since the last reset (the stream position of the next one).
    long long getWritten() const noexcept { return written.load (std::memory_order_acquire); }
    unsigned getEpoch() const noexcept { return epoch.load (std::memory_order_acquire); }

    // Copies count samples of channel from stream position `from` into out.
    // False when any of them is not (or no longer) held, or the history was
    // reset since `epochSeen`.
    bool read (int channel, long long from, int count, float* out, unsigned epochSeen) const noexcept;

    std::size_t getMemoryBytes() const noexcept { return static_cast<std::size_t> (maxChannels) * capacity * sizeof (float); }

private:
    std::unique_ptr<std::atomic<float>[]> rings[maxChannels];
    // Every sample claimed is about to be, or has been, written; every one
    // written has its value stored.
    void claim (long long end) noexcept;

    // Calls visit (ring index, i) for the count stream positions from `from`
    // on, in order, in at most two runs, so that the loops test no wrap-around.
    template <typename Visit>
    static void forEachPosition (long long from, int count, Visit visit) noexcept
    {
        const auto index = static_cast<int> (from % capacity);
        const int first = std::min (count, capacity - index);

        for (int i = 0; i < first; ++i)
            visit (index + i, i);
        for (int i = first; i < count; ++i)
            visit (i - first, i);
    }

    std::atomic<long long> claimed { 0 }, written { 0 };
    int zerosBehind = capacity; // how many of the newest samples are zeros (the writer's own count)
    std::atomic<unsigned> epoch { 0 };
};
} // namespace emberhollow
