#include "engine/ImmediateLevel.h"

#include <algorithm>
#include <cstring>

#include "engine/VectorKernels.h"

namespace emberhollow
{
void ImmediateLevel::prepare (const ConvolutionResponse& response, size_t levelIndex)
{
    bind (response, levelIndex);

    const auto q = static_cast<size_t> (partitionSize);
    const auto spectrumFloats = 2 * static_cast<size_t> (stride);
    frameCopy.allocate (2 * q);
    inputSpectra.allocate (spectrumFloats * static_cast<size_t> (count));
    olderSum.allocate (spectrumFloats);
    blockSpectrum.allocate (spectrumFloats);
    product.allocate (spectrumFloats);
    timeOutput.allocate (2 * q);
    fftScratch.allocate (static_cast<size_t> (fft->getScratchSize()));
    reset();
}

void ImmediateLevel::reset() noexcept
{
    inputSpectra.clear();
    olderSum.clear();
    timeOutput.clear();
    newestSlot = 0;
}

void ImmediateLevel::process (const float* frame, int from, int filled, float* output) noexcept
{
    if (silentLevel)
        return;
    if (silentPartitions[0] != 0)
    {
        processAfterSilentStart (frame, from, filled, output);
        return;
    }

    const auto q = static_cast<size_t> (partitionSize);
    const auto arrived = q + static_cast<size_t> (filled);
    std::memcpy (frameCopy.data(), frame, sizeof (float) * arrived);
    std::memset (frameCopy.data() + arrived, 0, sizeof (float) * (2 * q - arrived));

    const bool complete = filled == partitionSize;
    // A complete block's spectrum goes into the delay line (in the slot of the
    // oldest, which no partition needs any more); a partial one is transient.
    const int slot = newestSlot + 1 == count ? 0 : newestSlot + 1;
    float* x = complete ? inputSpectra.data() + 2 * static_cast<size_t> (stride) * static_cast<size_t> (slot) : blockSpectrum.data();
    fft->forward (frameCopy.data(), x, x + stride, fftScratch.data());

    float* productReal = product.data();
    float* productImag = product.data() + stride;
    multiplySpectraPlus (productReal, productImag, x, x + stride, partitionSpectra, partitionSpectra + stride, olderSum.data(),
                         olderSum.data() + stride, stride);
    fft->inverse (productReal, productImag, timeOutput.data(), fftScratch.data());

    // Overlap-save: the second half holds the block's output.
    addSamples (timeOutput.data() + q + from, output, filled - from);

    if (complete)
    {
        newestSlot = slot;
        sumOlderBlocks();
    }
}

void ImmediateLevel::processAfterSilentStart (const float* frame, int from, int filled, float* output) noexcept
{
    // The first partition is silent, so a block's output is the older blocks'
    // alone: transformed once, when the block before it completed. A block
    // is transformed only when complete, for the delay line.
    const auto q = static_cast<size_t> (partitionSize);
    addSamples (timeOutput.data() + q + from, output, filled - from);

    if (filled == partitionSize)
    {
        newestSlot = newestSlot + 1 == count ? 0 : newestSlot + 1;
        float* x = inputSpectra.data() + 2 * static_cast<size_t> (stride) * static_cast<size_t> (newestSlot);
        std::memcpy (frameCopy.data(), frame, sizeof (float) * 2 * q);
        fft->forward (frameCopy.data(), x, x + stride, fftScratch.data());
        sumOlderBlocks();
        fft->inverse (olderSum.data(), olderSum.data() + stride, timeOutput.data(), fftScratch.data());
    }
}

void ImmediateLevel::sumOlderBlocks() noexcept
{
    // For the block to come, partition k meets the block k - 1 blocks older
    // than the newest. Silent partitions add nothing.
    const auto spectrumFloats = 2 * static_cast<size_t> (stride);
    float* sumReal = olderSum.data();
    float* sumImag = olderSum.data() + stride;
    bool started = false;
    for (int k = 1; k < count; ++k)
    {
        const int age = k - 1;
        const int blockSlot = newestSlot - age < 0 ? newestSlot - age + count : newestSlot - age;
        addProduct (k, inputSpectra.data() + spectrumFloats * static_cast<size_t> (blockSlot), 0, stride, sumReal, sumImag, started);
    }
    if (! started)
        olderSum.clear();
}

int64_t ImmediateLevel::getMemorySpan() const noexcept
{
    return static_cast<int64_t> (count + 2) * partitionSize;
}

std::size_t ImmediateLevel::getMemoryBytes() const noexcept
{
    return frameCopy.bytes() + inputSpectra.bytes() + olderSum.bytes() + blockSpectrum.bytes() + product.bytes() + timeOutput.bytes() + fftScratch.bytes();
}
} // namespace emberhollow
