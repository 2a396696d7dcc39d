#pragma once

#include <cstddef>

#include "engine/ConvolutionResponse.h"
#include "engine/VectorKernels.h"

namespace emberhollow
{
// What one level of a convolution reads from its (shared) response: the
// transform for its partition size and its partitions' spectra, as laid out by
// ConvolutionResponse. The level classes hold it and bind it in prepare().
struct LevelSpectra
{
    const RealFft* fft = nullptr;
    const float* partitionSpectra = nullptr;
    const unsigned char* silentPartitions = nullptr; // per partition: all its taps are zero
    bool silentLevel = false;                        // every partition is
    int partitionSize = 0;  // Q samples per partition
    int count = 0;          // partitions in the level
    int stride = 0;         // floats from a spectrum's real parts to its imaginary parts

    void bind (const ConvolutionResponse& response, std::size_t levelIndex)
    {
        const auto& shape = response.getLayout().levels[levelIndex];
        fft = &response.getFft (levelIndex);
        partitionSpectra = response.getPartitionSpectra (levelIndex);
        silentPartitions = response.getSilentPartitions (levelIndex);
        silentLevel = response.isLevelSilent (levelIndex);
        partitionSize = shape.partitionSize;
        count = shape.count;
        stride = ConvolutionResponse::spectrumStride (partitionSize);
    }

    // Partition k times the input spectrum whose bins [bin, bin + bins) start
    // at x, into the sum's same bins: added to it once `started`, starting it
    // (and setting `started`) otherwise. A silent partition adds nothing.
    void addProduct (int k, const float* x, int bin, int bins, float* sumReal, float* sumImag, bool& started) const noexcept
    {
        if (silentPartitions[k] != 0)
            return;
        const float* h = partitionSpectra + 2 * static_cast<std::size_t> (stride) * static_cast<std::size_t> (k) + bin;
        if (started)
            multiplyAddSpectra (sumReal, sumImag, x, x + stride, h, h + stride, bins);
        else
            multiplySpectra (sumReal, sumImag, x, x + stride, h, h + stride, bins);
        started = true;
    }
};
} // namespace emberhollow
