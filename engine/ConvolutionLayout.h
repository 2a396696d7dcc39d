#pragma once

#include <vector>

namespace emberhollow
{
// How a response is cut for zero-delay convolution: its first headLength taps
// are convolved directly, sample by sample; the rest goes to levels of
// uniform partitions, each level with its own partition size (a power of two)
// and its own frequency-domain delay line.
//
// A level of partitions of P samples starting at tap `offset` gets its input in
// blocks of P samples; the block that ends at time T contributes to the
// output from time T - P + offset on. Levels therefore start at offset >= P
// (the work is done in the call where the block ends) and, when they start at
// offset > P, have the slack min(offset - P, P) samples to spread their work
// over the calls that follow. The one exception is a first level at offset 0
// (no head), which is computed at the end of every call (ImmediateLevel).
struct PartitionLevelShape
{
    int partitionSize = 0;
    int offset = 0;  // first tap the level covers
    int count = 0;   // partitions: the level covers [offset, offset + count * partitionSize)
};

class ConvolutionLayout
{
public:
    // The cheapest layout, by costs measured on this kind of machine, for a
    // response of impulseLength >= 0 taps convolved in calls of about callSize
    // samples (any call size works with any layout; only the cost differs).
    // A response whose first `lead` taps are zero (a pre-delay) may take them
    // (up to twice its largest partition) as a head that costs nothing, so
    // that its first level starts with partitions as long as the pre-delay.
    static ConvolutionLayout forResponse (int impulseLength, int callSize, int lead = 0);

    // A head of up to headSize taps, then one level per entry of partitionSizes
    // (increasing powers of two, the first at most headSize, or any when
    // headSize is 0) for as long as the response lasts. Each level but the last holds just enough partitions for
    // the next one to start at twice its partition size; the last takes the
    // rest of the response.
    static ConvolutionLayout build (int impulseLength, int headSize, const std::vector<int>& partitionSizes);

    int impulseLength = 0;
    int headLength = 0;
    std::vector<PartitionLevelShape> levels;

    // The levels cover [headLength, impulseLength) one after the other, with
    // power-of-two sizes that grow and are multiples of the first, each level
    // starting at its size or later, or the first at 0 with no head.
    bool isValid() const noexcept;

    int largestPartition() const noexcept;
    int smallestPartition() const noexcept;
};
} // namespace emberhollow
