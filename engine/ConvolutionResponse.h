#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/AlignedFloats.h"
#include "engine/ConvolutionLayout.h"
#include "engine/RealFft.h"

namespace emberhollow
{
// A response prepared for StreamingConvolver: its layout, the head taps, and
// for every level the transform plan and the spectra of its partitions.
// Immutable once built, so channels convolving with the same response share
// one (std::shared_ptr<const ConvolutionResponse>) from any thread.
//
// Building allocates and plans transforms (not real-time safe).
class ConvolutionResponse
{
public:
    // impulse: layout.impulseLength samples (may be null when that is 0), read
    // only here. Throws std::bad_alloc.
    ConvolutionResponse (const float* impulse, ConvolutionLayout layout);

    const ConvolutionLayout& getLayout() const noexcept { return layout; }
    const float* getHeadTaps() const noexcept { return headTaps.data(); }

    // Leading head taps that are exactly zero (up to the whole head): a
    // response that starts after a pre-delay convolves only from its first sound.
    int getHeadLead() const noexcept { return headLead; }

    // Per partition of a level, whether all its taps are exactly zero: its
    // spectrum is zero and the levels skip it. A level whose partitions are all
    // silent outputs nothing and skips its transforms too.
    const unsigned char* getSilentPartitions (size_t level) const noexcept { return silentPartitions[level].data(); }
    bool isLevelSilent (size_t level) const noexcept;

    // Partition spectra of a level, partition after partition, each as
    // `stride` real parts followed by `stride` imaginary parts, scaled by
    // 1 / (2 P) so that the inverse transform needs no scaling.
    const float* getPartitionSpectra (size_t level) const noexcept { return partitionSpectra[level].data(); }
    const RealFft& getFft (size_t level) const noexcept { return *ffts[level]; }

    std::size_t getMemoryBytes() const noexcept;

    // Taps at the start of impulse[0 .. count) that are exactly zero (count
    // for a silent or null one).
    static int leadingZeros (const float* impulse, int count) noexcept;

    // Floats per real or imaginary half of a spectrum of a 2P-point transform:
    // P + 1 bins, rounded up to whole 64-byte lines so every half stays aligned.
    static int spectrumStride (int partitionSize) noexcept { return (partitionSize + 1 + 15) / 16 * 16; }

private:
    void transformLevel (const float* impulse, size_t level);

    ConvolutionLayout layout;
    AlignedFloats headTaps;
    int headLead = 0;
    std::vector<std::vector<unsigned char>> silentPartitions;
    std::vector<AlignedFloats> partitionSpectra;
    std::vector<std::unique_ptr<RealFft>> ffts;
};
} // namespace emberhollow
