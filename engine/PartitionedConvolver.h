#pragma once

#include <cstdint>

#include "engine/BlockView.h"

// Uniformly partitioned FFT convolution of one channel, in place, block by block.
//
// The impulse response (length L) is cut into K = L / P + 1 partitions of P
// samples (the last one holds the rest, possibly none), each transformed once
// to N points. Blocks of b samples are gathered m at a time into frames of
// B = b * m samples; every frame is zero-padded to N = P + B - 1 points and
// transformed once, and each partition's product is transformed back and added
// into a time-domain accumulator at k * P. With m > 1 the partition work of a
// frame is spread over the m calls that gather the next frame.
//
// Output: the exact convolution, delayed by 0 samples when m = 1 and by
// 2B - b samples when m > 1 (the first 2m - 1 calls output silence).
//
// All storage is inside the object (about 26 MB: allocate it on the heap).
// Nothing allocates after construction.
class PartitionedConvolver
{
public:
    static constexpr int maxFftSize = 131072;           // complex points
    static constexpr int maxFrameSize = 1048576;
    static constexpr int maxBlocksPerFrame = 128;
    static constexpr int spectraCapacity = 400000;      // complex values of all partition spectra
    static constexpr int accumulatorCapacity = 454144;  // 192,000 + 2 * 131,072
    static constexpr int fftTableSize = 262144;

    PartitionedConvolver() = default;
    ~PartitionedConvolver();
    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    // Plans the partitioning for blocks of blockSize samples gathered
    // blocksPerFrame at a time, transforms the impulse response and clears the
    // streaming state. The engine becomes ready when an FFT size with a
    // partition length above 1 fits the stores; otherwise (and for any invalid
    // argument: negative lengths, blockSize < 1, blocksPerFrame outside 1..128,
    // a frame above maxFrameSize, a null impulse) it is left not ready. The
    // impulse is read only during this call.
    void init (const float* impulse, int impulseLength, int blockSize, int blocksPerFrame) noexcept;

    // Reads exactly getBlockSize() samples from view.data and overwrites them
    // with the convolved signal; view.numSamples and view.sampleRate are ignored.
    // Does nothing while not ready.
    void process (BlockView view) noexcept;

    // Clears the accumulator and makes the engine not ready.
    void reset() noexcept;

    bool isReady() const noexcept { return ready != 0; }

    int getImpulseLength() const noexcept { return impulseLength; }
    int getBlockSize() const noexcept { return blockSize; }
    int getBlocksPerFrame() const noexcept { return blocksPerFrame; }
    int getFrameSize() const noexcept { return frameSize; }
    int getFftSize() const noexcept { return fftSize; }
    int getPartitionLength() const noexcept { return partitionLength; }
    int getNumPartitions() const noexcept { return numPartitions; }
    int getPartitionsPerCall() const noexcept { return partitionsPerCall; }

    // Relative cost of one N-point transform, by log2 N (index 1 = 2 points),
    // used to pick N; index 17 (131,072 points) is extrapolated from timings.
    static constexpr int numFftSizes = 18;
    static const float fftCostWeights[numFftSizes];

    // Each call normally flushes only the accumulator values it changed (the
    // others are already flushed and the flush is idempotent). Turning this on
    // flushes the whole accumulator every call instead; the output is the same
    // bit for bit, which is what it exists to show.
    void setFlushWholeAccumulator (bool shouldFlushAll) noexcept { flushWholeAccumulator = shouldFlushAll; }

private:
    bool selectFftSize() noexcept;
    void transformPartitions() noexcept;
    void loadInputSpectrum (const float* samples, int count) noexcept;
    void accumulatePartitions (int first, int end) noexcept;
    void shiftAccumulator (int amount) noexcept;
    void flushAccumulator (int begin, int end) noexcept;

    int32_t ready = 0;
    const float* impulse = nullptr;
    int32_t impulseLength = 0;
    int32_t blockSize = 0;
    int32_t fftSize = 0;
    int32_t partitionLength = 0;
    float workSpectrum[2 * maxFftSize] {};
    int32_t blocksPerFrame = 0;
    int32_t frameSize = 0;
    int32_t partitionsPerCall = 0;
    float gatherBuffer[maxFrameSize] {};
    float frameBuffer[maxFrameSize] {};
    float outputFrame[maxFrameSize] {};
    float partitionSpectra[2 * spectraCapacity] {};
    float accumulator[accumulatorCapacity] {};
    float productSpectrum[2 * maxFftSize] {};
    float inputSpectrum[2 * maxFftSize] {};
    int32_t fftIndexTable[fftTableSize] {};
    float fftTwiddleTable[fftTableSize] {};
    int32_t outputBlockIndex = 0;
    float inverseFftSize = 0.0f;
    int32_t inputBlockIndex = 0;

    int32_t numPartitions = 0;
    bool flushWholeAccumulator = false;
};
