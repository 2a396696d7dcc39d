#include "engine/PartitionLevel.h"

#include <algorithm>
#include <cstring>

namespace emberhollow
{
namespace
{
// Bins one stage multiplies at most: a few microseconds, so that with calls of
// a few samples the calls that run a stage cost little more than the others.
constexpr int binsPerStage = 8192;

// Bins of the sum the multiply-accumulate works on at once (4 KB).
constexpr int binsPerBlock = 512;

int64_t nextPowerOfTwo (int64_t value)
{
    int64_t power = 1;
    while (power < value)
        power *= 2;
    return power;
}
} // namespace

void PartitionLevel::prepare (const ConvolutionResponse& response, size_t levelIndex)
{
    bind (response, levelIndex);
    offset = response.getLayout().levels[levelIndex].offset;

    partitionsPerGroup = std::max (1, binsPerStage / (partitionSize + 1));
    const int groups = (count + partitionsPerGroup - 1) / partitionsPerGroup;
    numStages = 1 + groups + 1;
    slack = std::min (offset - partitionSize, partitionSize);

    const auto p = static_cast<size_t> (partitionSize);
    frame.allocate (2 * p);
    inputSpectra.allocate (2 * static_cast<size_t> (stride) * static_cast<size_t> (count));
    sum.allocate (2 * static_cast<size_t> (stride));
    timeOutput.allocate (2 * p);
    fftScratch.allocate (static_cast<size_t> (fft->getScratchSize()));
    const int64_t ringSize = nextPowerOfTwo (offset + partitionSize);
    outputRing.allocate (static_cast<size_t> (ringSize));
    ringMask = ringSize - 1;
    reset();
}

void PartitionLevel::reset() noexcept
{
    frame.clear();
    inputSpectra.clear();
    sum.clear();
    outputRing.clear();
    newestSlot = 0;
    blockEnd = 0;
    stagesDone = numStages;
}

void PartitionLevel::completeBlock (const float* input, int64_t end) noexcept
{
    // Normally every stage ran at the previous block's due time already.
    runDueStages (blockEnd + slack);

    if (! silentLevel)
        std::memcpy (frame.data(), input, sizeof (float) * 2 * static_cast<size_t> (partitionSize));
    newestSlot = newestSlot + 1 == count ? 0 : newestSlot + 1;
    blockEnd = end;
    stagesDone = 0;
}

void PartitionLevel::runDueStages (int64_t now) noexcept
{
    const int64_t elapsed = now - blockEnd;
    const int64_t halfStages = elapsed >= slack ? 2 * numStages : 2 * elapsed * numStages / slack;
    // The stages j with 2j + lateness <= halfStages.
    const int due = halfStages < lateness ? 0 : static_cast<int> (std::min<int64_t> (numStages, (halfStages - lateness) / 2 + 1));
    while (stagesDone < due)
        runStage (stagesDone++);
}

void PartitionLevel::runStage (int stage) noexcept
{
    // A silent level's delay line and output stay zero.
    if (silentLevel)
        return;

    if (stage == 0)
    {
        float* real = inputSpectra.data() + 2 * static_cast<size_t> (stride) * static_cast<size_t> (newestSlot);
        fft->forward (frame.data(), real, real + stride, fftScratch.data());
    }
    else if (stage == numStages - 1)
    {
        writeOutput();
    }
    else
    {
        accumulateGroup (stage - 1);
    }
}

void PartitionLevel::accumulateGroup (int group) noexcept
{
    const int first = group * partitionsPerGroup;
    const int end = std::min (count, first + partitionsPerGroup);
    const auto spectrumFloats = 2 * static_cast<size_t> (stride);

    // A block of bins at a time, all partitions of the group over it: the
    // block of the sum stays in the first-level cache while the spectra stream
    // past once. The first group starts the sum; silent partitions add nothing.
    for (int bin = 0; bin < stride; bin += binsPerBlock)
    {
        const int bins = std::min (binsPerBlock, stride - bin);
        float* sumReal = sum.data() + bin;
        float* sumImag = sum.data() + stride + bin;
        bool started = group > 0;
        for (int k = first; k < end; ++k)
        {
            // Partition k meets the input block k blocks older than the newest.
            const int slot = newestSlot - k < 0 ? newestSlot - k + count : newestSlot - k;
            addProduct (k, inputSpectra.data() + spectrumFloats * static_cast<size_t> (slot) + bin, bin, bins, sumReal, sumImag, started);
        }
        if (! started)
        {
            std::fill_n (sumReal, bins, 0.0f);
            std::fill_n (sumImag, bins, 0.0f);
        }
    }
}

void PartitionLevel::writeOutput() noexcept
{
    fft->inverse (sum.data(), sum.data() + stride, timeOutput.data(), fftScratch.data());

    // Overlap-save: the second half of the frame's circular convolution is the
    // linear one, output for times [blockEnd - P + offset, blockEnd + offset).
    const float* samples = timeOutput.data() + partitionSize;
    const auto ringSize = static_cast<int> (ringMask + 1);
    const auto start = static_cast<int> ((blockEnd - partitionSize + offset) & ringMask);
    const int firstPart = std::min (partitionSize, ringSize - start);
    std::memcpy (outputRing.data() + start, samples, sizeof (float) * static_cast<size_t> (firstPart));
    std::memcpy (outputRing.data(), samples + firstPart, sizeof (float) * static_cast<size_t> (partitionSize - firstPart));
}

void PartitionLevel::addOutput (float* output, int64_t start, int numSamples) const noexcept
{
    if (silentLevel)
        return;

    const auto ringSize = static_cast<int> (ringMask + 1);
    while (numSamples > 0)
    {
        const auto index = static_cast<int> (start & ringMask);
        const int run = std::min (numSamples, ringSize - index);
        addSamples (outputRing.data() + index, output, run);
        output += run;
        start += run;
        numSamples -= run;
    }
}

int64_t PartitionLevel::getMemorySpan() const noexcept
{
    // An input stays in the frames of two blocks and in the delay line for
    // `count` blocks more, the last of which is due `offset` after its start
    // and may wait up to P for its stages. (Ring values older than that are
    // always overwritten before they are read.)
    return static_cast<int64_t> (offset) + static_cast<int64_t> (count + 3) * partitionSize;
}

std::size_t PartitionLevel::getMemoryBytes() const noexcept
{
    return frame.bytes() + inputSpectra.bytes() + sum.bytes() + timeOutput.bytes() + fftScratch.bytes() + outputRing.bytes();
}
} // namespace emberhollow
