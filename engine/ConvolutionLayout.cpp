#include "engine/ConvolutionLayout.h"

#include <algorithm>

namespace
{
int divideRoundingUp (int numerator, int denominator) { return (numerator + denominator - 1) / denominator; }
} // namespace

ConvolutionLayout ConvolutionLayout::forResponse (int impulseLength)
{
    return build (impulseLength, 64, { 64, 128, 256, 512, 1024, 2048, 4096, 8192 });
}

ConvolutionLayout ConvolutionLayout::build (int length, int headSize, const std::vector<int>& partitionSizes)
{
    ConvolutionLayout layout;
    layout.impulseLength = length;
    layout.headLength = std::min (length, headSize);

    int covered = layout.headLength;
    for (size_t i = 0; i < partitionSizes.size() && covered < length; ++i)
    {
        PartitionLevelShape level;
        level.partitionSize = partitionSizes[i];
        level.offset = covered;
        const int rest = divideRoundingUp (length - covered, level.partitionSize);
        if (i + 1 < partitionSizes.size())
        {
            // Just enough partitions for the next level to start at twice its size.
            const int needed = std::max (1, divideRoundingUp (2 * partitionSizes[i + 1] - covered, level.partitionSize));
            level.count = std::min (rest, needed);
        }
        else
        {
            level.count = rest;
        }
        covered += level.count * level.partitionSize;
        layout.levels.push_back (level);
    }
    return layout;
}

int ConvolutionLayout::largestPartition() const noexcept
{
    return levels.empty() ? 0 : levels.back().partitionSize;
}

int ConvolutionLayout::smallestPartition() const noexcept
{
    return levels.empty() ? 0 : levels.front().partitionSize;
}
