#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/AlignedFloats.h"
#include "engine/ConvolutionResponse.h"
#include "engine/LevelSpectra.h"

namespace emberhollow
{
// The streaming state of one level of a ConvolutionResponse: uniform
// partitions of P samples, overlap-save with 2P-point transforms and a
// frequency-domain delay line of the last `count` input spectra.
//
// The work for an input block is cut into stages: the forward transform, the
// multiply-accumulate over groups of partitions, the inverse transform. A
// block that ends at time T is due at T - P + offset; its stages are spread
// evenly over the slack min(offset - P, P) samples after T (all of them at T
// when there is none). What the stages compute depends only on the input, never
// on when they run, so the output does not depend on how calls cut the stream.
// Stage j runs once (j + 1) / numStages of the slack has passed, or (j + 1/2) /
// numStages for a level set to run early: the levels of a stereo pair's two
// engines then never transform in the same call.
//
// prepare() allocates; everything else is real-time safe.
class PartitionLevel : private LevelSpectra
{
public:
    // Throws std::bad_alloc.
    void prepare (const ConvolutionResponse& response, size_t levelIndex);

    // Forgets every input: nothing pending, delay line and output cleared.
    void reset() noexcept;

    // Takes the block that ends at time `end` (a multiple of P): `input` points
    // at the 2P input samples that end there.
    void completeBlock (const float* input, int64_t end) noexcept;

    // Runs each stage half a stage's time earlier (see above). Any time.
    void setEarly (bool early) noexcept { lateness = early ? 1 : 2; }

    // Runs the stages of the pending block that are due at time `now`.
    void runDueStages (int64_t now) noexcept;

    // Adds the level's output for times [start, start + count) to `output`.
    // Those times must not lie beyond the last block's due time.
    void addOutput (float* output, int64_t start, int count) const noexcept;

    int getPartitionSize() const noexcept { return partitionSize; }

    // Input samples after which nothing of an input remains in the level.
    int64_t getMemorySpan() const noexcept;
    std::size_t getMemoryBytes() const noexcept;

private:
    void runStage (int stage) noexcept;
    void accumulateGroup (int group) noexcept;
    void writeOutput() noexcept;

    int offset = 0;
    int partitionsPerGroup = 1;
    int numStages = 0;
    int slack = 0;
    int lateness = 2;             // in half stages: stage j runs once (2j + lateness) / (2 numStages) of the slack has passed

    AlignedFloats frame;          // 2P input samples of the pending block
    AlignedFloats inputSpectra;   // delay line: `count` spectra, newest at newestSlot
    AlignedFloats sum;            // accumulated spectrum (real half, imaginary half)
    AlignedFloats timeOutput;     // 2P samples of the inverse transform
    AlignedFloats fftScratch;
    AlignedFloats outputRing;     // output by time, modulo its power-of-two size
    int64_t ringMask = 0;

    int newestSlot = 0;
    int64_t blockEnd = 0;
    int stagesDone = 0;
};
} // namespace emberhollow
