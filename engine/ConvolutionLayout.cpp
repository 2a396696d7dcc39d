#include "engine/ConvolutionLayout.h"

#include <algorithm>
#include <limits>

namespace emberhollow
{
namespace
{
int divideRoundingUp (int numerator, int denominator) { return (numerator + denominator - 1) / denominator; }

// Measured costs on an x86-64 server core (emberhollow-bench-convolution
// transforms: the fastest of three runs; FFTW 3.3.10, AVX2 kernels), in
// nanoseconds. A forward plus an inverse RealFft of 2P points, by log2 P from
// 5 (P = 32).
constexpr double transformPairCost[] = { 211, 199, 378, 760, 1626, 3422, 7040, 19255, 56599, 148073 };
constexpr int smallestSize = 32;
constexpr int largestSize = 16384;
constexpr double costPerBin = 0.4;          // multiply-accumulate of one bin of one partition
constexpr double costPerTap = 0.07;         // one tap of the direct head, per sample
constexpr double costPerLevelSample = 1.0;  // a level's copies and output per sample
constexpr int largestHead = 256;
constexpr int largestPlannedCall = 1024;

int log2Of (int powerOfTwo)
{
    int bits = 0;
    while ((1 << bits) < powerOfTwo)
        ++bits;
    return bits;
}

double transformPair (int partitionSize)
{
    return transformPairCost[log2Of (partitionSize) - log2Of (smallestSize)];
}

// Nanoseconds per sample a layout costs, by the figures above, for calls of
// callSize samples. The head's first `lead` taps are zero and skipped.
double costPerSample (const ConvolutionLayout& layout, int callSize, int lead)
{
    double cost = costPerTap * std::max (0, layout.headLength - lead);
    for (const auto& level : layout.levels)
    {
        const int size = level.partitionSize;
        const double p = size;
        cost += costPerBin * level.count * (p + 1.0) / p + costPerLevelSample;
        if (level.offset > 0)
        {
            cost += transformPair (size) / p;
        }
        else
        {
            // Computed where each call ends and where each block ends.
            const double computesPerCall = callSize / size + (callSize % size != 0 ? 1 : 0);
            cost += computesPerCall * (transformPair (size) + costPerBin * (p + 1.0)) / callSize;
        }
    }
    return cost;
}

// The largest partition for calls of callSize samples. A level's transforms
// are the one piece of its work that cannot be spread over calls, so the call
// that runs one costs that much more: the 16384-point transforms of P = 8192
// take about 30 us, a tenth of the period of 16 samples at 48 kHz. Partitions
// up to 256 times the call (and 4096 whatever the call) keep such calls
// within a few times a usual one.
int largestSizeFor (int callSize)
{
    int largest = 4096;
    while (largest < largestSize && largest * 2 <= 256 * callSize)
        largest *= 2;
    return largest;
}

// Every chain of sizes from `sizes` (its last entry) on, each 2 to 16 times
// the one before, up to the largest size for the calls: the cheapest layout
// among them.
void searchSizes (int impulseLength, int headSize, int callSize, int lead, std::vector<int>& sizes, ConvolutionLayout& best,
                  double& bestCost)
{
    const auto layout = ConvolutionLayout::build (impulseLength, headSize, sizes);
    const double cost = costPerSample (layout, callSize, lead);
    if (cost < bestCost)
    {
        best = layout;
        bestCost = cost;
    }
    if (layout.levels.size() < sizes.size())
        return;  // the response ended before the last size: longer chains change nothing
    for (int factor = 2; factor <= 16 && sizes.back() * factor <= largestSizeFor (callSize); factor *= 2)
    {
        sizes.push_back (sizes.back() * factor);
        searchSizes (impulseLength, headSize, callSize, lead, sizes, best, bestCost);
        sizes.pop_back();
    }
}
} // namespace

ConvolutionLayout ConvolutionLayout::forResponse (int impulseLength, int callSize, int lead)
{
    if (impulseLength <= smallestSize)
        return build (impulseLength, smallestSize, {});

    // Two kinds of layout compete. With a direct head as long as the first
    // partition, that level works in the call where its block ends and the
    // cost does not depend on the calls. Without a head, the first level is
    // computed at the end of every call, which is cheapest when calls are
    // about as long as its partitions. Every later level starts at twice its
    // size or more and spreads its work over its block period.
    //
    // A third kind takes a silent start as a head: the first level then
    // starts where the sound does, with partitions up to that long. The head
    // stops at twice the largest partition, so that the input history the
    // engine keeps stays what its levels need; silent partitions after it
    // cost nothing either.
    //
    // Hosts often announce a far larger maximum block than they use: the
    // layout assumes calls of at most largestPlannedCall samples, so that
    // calls much shorter than announced still cost little more.
    const int plannedCall = std::clamp (callSize, 1, largestPlannedCall);
    const int silentHead = std::clamp (lead, 0, std::min (impulseLength, 2 * largestSizeFor (plannedCall)));
    ConvolutionLayout best;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int first = smallestSize; first <= largestSizeFor (plannedCall); first *= 2)
    {
        const int heads[] = { first, 0, silentHead };
        for (int h = 0; h < 3; ++h)
        {
            const int head = heads[h];
            if (h == 2 && (head == 0 || head == first))
                continue;  // the same head as one searched above
            const bool silent = head == silentHead && head > 0;
            if ((head > largestHead && ! silent) || (head == 0 && first > 2 * plannedCall) || (silent && first > head))
                continue;
            std::vector<int> sizes { first };
            searchSizes (impulseLength, head, plannedCall, lead, sizes, best, bestCost);
        }
    }
    return best;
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

bool ConvolutionLayout::isValid() const noexcept
{
    if (impulseLength < 0 || headLength < 0 || headLength > impulseLength)
        return false;
    int covered = headLength;
    int previousSize = 0;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        const auto& level = levels[i];
        const int size = level.partitionSize;
        const bool powerOfTwo = size > 0 && (size & (size - 1)) == 0;
        const bool startsInTime = level.offset >= size || (i == 0 && level.offset == 0);
        if (! powerOfTwo || size <= previousSize || level.offset != covered || level.count < 1 || ! startsInTime)
            return false;
        if (level.count > (impulseLength - covered + size - 1) / size)
            return false;  // a partition wholly past the response
        covered += level.count * size;
        previousSize = size;
    }
    return covered >= impulseLength;
}

int ConvolutionLayout::largestPartition() const noexcept
{
    return levels.empty() ? 0 : levels.back().partitionSize;
}

int ConvolutionLayout::smallestPartition() const noexcept
{
    return levels.empty() ? 0 : levels.front().partitionSize;
}
} // namespace emberhollow
