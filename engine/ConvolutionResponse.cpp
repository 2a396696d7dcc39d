/*
 * Splits an impulse into head taps and, for each level, the spectra of its zero-padded partitions,
 * noting which stretches are exactly zero. The constructor fills the head first, then calls
 * transformLevel in ascending order: each call appends one plan, one spectra buffer and one flag
 * list, so their index is the level number. The impulse is not kept afterwards.
 */
#include "engine/ConvolutionResponse.h"

#include <algorithm>
#include <utility>

namespace emberhollow
{
ConvolutionResponse::ConvolutionResponse (const float* impulse, ConvolutionLayout layoutToUse) : layout (std::move (layoutToUse))
{
    headTaps.allocate (static_cast<size_t> (layout.headLength));
    std::copy (impulse, impulse + layout.headLength, headTaps.data());
    headLead = leadingZeros (impulse, layout.headLength);

    for (size_t level = 0; level < layout.levels.size(); ++level)
        transformLevel (impulse, level);
}

void ConvolutionResponse::transformLevel (const float* impulse, size_t level)
{
    const auto& shape = layout.levels[level];
    const int p = shape.partitionSize;
    const auto stride = static_cast<size_t> (spectrumStride (p));

    ffts.push_back (std::make_unique<RealFft> (2 * p));
    partitionSpectra.emplace_back();
    silentPartitions.emplace_back (static_cast<size_t> (shape.count), 0);
    auto& spectra = partitionSpectra.back();
    // For P = 32 the stride is 48, so each partition takes 96 floats and three take 288.
    spectra.allocate (2 * stride * static_cast<size_t> (shape.count));

    AlignedFloats padded, scratch;
    padded.allocate (static_cast<size_t> (2 * p));
    scratch.allocate (static_cast<size_t> (ffts.back()->getScratchSize()));
    const float scale = 1.0f / static_cast<float> (2 * p);

    for (int k = 0; k < shape.count; ++k)
    {
        // Partition k, zero-padded to 2P points (its last partition may run
        // past the end of the response).
        padded.clear();
        const int first = shape.offset + k * p;
        // With 100 taps, offset 32 and P = 32, partition 2 starts at 96 and has 4 taps; the other
        // 28 stay zero.
        const int taps = std::min (p, layout.impulseLength - first);
        for (int i = 0; i < taps; ++i)
            padded.data()[i] = impulse[first + i] * scale;
        // The max matches what leadingZeros returns for a count below zero, so a partition without
        // taps counts as silent.
        silentPartitions.back()[static_cast<size_t> (k)] = leadingZeros (impulse + first, taps) == std::max (taps, 0);

        float* real = spectra.data() + 2 * stride * static_cast<size_t> (k);
        ffts.back()->forward (padded.data(), real, real + stride, scratch.data());
    }
}

int ConvolutionResponse::leadingZeros (const float* impulse, int count) noexcept
{
    if (impulse == nullptr || count <= 0)
        return std::max (count, 0);
    // Negative zero compares equal to zero and is counted; a NaN ends the run.
    return static_cast<int> (std::find_if (impulse, impulse + count, [] (float tap) { return tap != 0.0f; }) - impulse);
}

bool ConvolutionResponse::isLevelSilent (size_t level) const noexcept
{
    const auto& silent = silentPartitions[level];
    // A level with no partitions is silent too.
    return std::all_of (silent.begin(), silent.end(), [] (unsigned char flag) { return flag != 0; });
}

std::size_t ConvolutionResponse::getMemoryBytes() const noexcept
{
    std::size_t bytes = sizeof (*this) + headTaps.bytes();
    for (const auto& spectra : partitionSpectra)
        bytes += spectra.bytes();
    for (const auto& silent : silentPartitions)
        bytes += silent.capacity();
    return bytes;
}
} // namespace emberhollow
