#pragma once

#include <cstddef>

#include "engine/ConvolutionResponse.h"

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
};
