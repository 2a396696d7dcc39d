#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/AlignedFloats.h"
#include "engine/ConvolutionResponse.h"
#include "engine/LevelSpectra.h"

namespace emberhollow
{
// The level of a ConvolutionResponse that starts at tap 0: uniform partitions
// of Q samples, overlap-save with 2Q-point transforms and a frequency-domain
// delay line, computed at the end of every segment of input it gets rather
// than once per block.
//
// A block of Q samples is output while it is still arriving: a segment that
// ends inside the block transforms the block as far as it has arrived (the
// samples still to come count as zeros, which cannot change the outputs
// before them) and multiplies it by the first partition; the older blocks'
// contribution (partitions 1 and up) is summed once per block, when the block
// before it ends. So a call of n samples costs one transform pair per block
// boundary it crosses plus one where it ends: cheap when calls are about Q
// samples, dearer per sample for much shorter ones. A response that starts
// with a silent partition (a pre-delay) needs the transforms only once per
// block: the block's own output is then the older blocks'.
//
// prepare() allocates; everything else is real-time safe.
class ImmediateLevel : private LevelSpectra
{
public:
    // Throws std::bad_alloc.
    void prepare (const ConvolutionResponse& response, size_t levelIndex);

    // Forgets every input.
    void reset() noexcept;

    // Output for the part [from, filled) of the current block, whose input has
    // arrived up to `filled` (1..Q samples), added to output[0 .. filled -
    // from). `frame` points at the Q input samples before the block. When
    // filled is Q, the block is complete and the next call starts a new one.
    void process (const float* frame, int from, int filled, float* output) noexcept;

    int getPartitionSize() const noexcept { return partitionSize; }

    // Input samples after which nothing of an input remains in the level.
    int64_t getMemorySpan() const noexcept;
    std::size_t getMemoryBytes() const noexcept;

private:
    void processAfterSilentStart (const float* frame, int from, int filled, float* output) noexcept;
    void sumOlderBlocks() noexcept;


    AlignedFloats frameCopy;      // 2Q input samples, zeros after those that arrived
    AlignedFloats inputSpectra;   // delay line: `count` spectra, newest at newestSlot
    AlignedFloats olderSum;       // partitions 1 and up against the older blocks
    AlignedFloats blockSpectrum;  // spectrum of a block not yet complete
    AlignedFloats product;        // the block's spectrum times the first partition, plus olderSum
    AlignedFloats timeOutput;     // 2Q samples of the inverse transform
    AlignedFloats fftScratch;
    int newestSlot = 0;
};
} // namespace emberhollow
