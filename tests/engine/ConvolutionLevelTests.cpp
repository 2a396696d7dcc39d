// The two kinds of partition level on their own, each against a direct
// convolution with the taps it covers: the level that is computed at the end of
// every call (ImmediateLevel) and the level whose work is spread over its
// block period (PartitionLevel). The levels are driven the way the streaming
// convolver drives them: input arrives in calls of any size, cut where the
// level's blocks end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ConvolutionResponse.h"
#include "engine/ImmediateLevel.h"
#include "engine/PartitionLevel.h"
#include "testsupport/DirectConvolution.h"
#include "analysis/TestSignals.h"

using namespace emberhollow;

namespace
{
using testsignals::largestDifference;
using testsignals::peak;

// Noise decaying to about -40 dB at its end.
std::vector<float> decayingResponse (int length, unsigned seed)
{
    auto h = testsignals::noise (length, seed);
    for (int i = 0; i < length; ++i)
        h[static_cast<size_t> (i)] *= std::exp (-4.6f * static_cast<float> (i) / static_cast<float> (length));
    return h;
}

// The taps of h that one level covers, the others zero.
std::vector<float> tapsOf (const std::vector<float>& h, const PartitionLevelShape& level)
{
    std::vector<float> covered (h.size(), 0.0f);
    const auto end = std::min (h.size(), static_cast<size_t> (level.offset + level.count * level.partitionSize));
    std::copy (h.begin() + level.offset, h.begin() + static_cast<std::ptrdiff_t> (end), covered.begin() + level.offset);
    return covered;
}

// Input by time with `before` zeros ahead of time 0, as the levels read it:
// a level looks back up to two of its blocks from the time it is given.
struct History
{
    History (const std::vector<float>& x, int before) : samples (static_cast<size_t> (before), 0.0f), zeros (before)
    {
        samples.insert (samples.end(), x.begin(), x.end());
    }

    const float* at (int64_t time) const { return samples.data() + zeros + time; }

    std::vector<float> samples;
    int zeros;
};

// Calls of the sizes in `calls` (cycled), each cut into segments where blocks
// of `block` samples end; segment (start, end) is handed to `run`.
template <typename Run>
void forEachSegment (int total, int block, const std::vector<int>& calls, Run run)
{
    size_t call = 0;
    for (int start = 0; start < total;)
    {
        const int end = std::min (total, start + std::max (calls[call++ % calls.size()], 0));
        for (int time = start; time < end;)
        {
            const int segmentEnd = std::min (end, (time / block + 1) * block);
            run (time, segmentEnd);
            time = segmentEnd;
        }
        start = end;
    }
}

std::vector<float> runImmediate (const ConvolutionResponse& response, const std::vector<float>& x, const std::vector<int>& calls)
{
    ImmediateLevel level;
    level.prepare (response, 0);
    const int q = level.getPartitionSize();
    const History history (x, q);
    std::vector<float> y (x.size(), 0.0f);

    forEachSegment (static_cast<int> (x.size()), q, calls, [&] (int time, int end)
    {
        const int blockStart = time / q * q;
        level.process (history.at (blockStart - q), time - blockStart, end - blockStart, y.data() + time);
    });
    return y;
}

std::vector<float> runPartition (const ConvolutionResponse& response, size_t levelIndex, const std::vector<float>& x, const std::vector<int>& calls)
{
    PartitionLevel level;
    level.prepare (response, levelIndex);
    const int p = level.getPartitionSize();
    const History history (x, 2 * p);
    std::vector<float> y (x.size(), 0.0f);

    forEachSegment (static_cast<int> (x.size()), p, calls, [&] (int time, int end)
    {
        level.runDueStages (end);
        level.addOutput (y.data() + time, time, end - time);
        if (end % p == 0)
            level.completeBlock (history.at (end - 2 * p), end);
        level.runDueStages (end);
    });
    return y;
}

const std::vector<std::vector<int>> callPatterns = { { 64 }, { 1 }, { 100, 3, 0, 511, 64, 17 }, { 1000 } };
} // namespace

TEST (ImmediateLevel, EqualsDirectConvolutionForAnyCallSizes)
{
    // One level of 64-sample partitions from tap 0: the whole response.
    const auto h = decayingResponse (1500, 1);
    const auto layout = ConvolutionLayout::build (static_cast<int> (h.size()), 0, { 64 });
    ASSERT_TRUE (layout.isValid());
    ASSERT_EQ (layout.levels.size(), 1u);
    const ConvolutionResponse response (h.data(), layout);

    auto x = testsignals::noise (6000, 2);
    std::fill (x.begin() + 3000, x.begin() + 4000, 0.0f); // silence inside: the tail must go on
    const auto reference = directConvolution (x, h);

    for (const auto& calls : callPatterns)
        EXPECT_LE (largestDifference (runImmediate (response, x, calls), reference), 2e-6 * peak (reference))
            << "first call " << calls[0] << " of " << calls.size();
}

TEST (PartitionLevel, EachLevelEqualsDirectConvolutionWithItsOwnTaps)
{
    // A head of 64 taps, then levels of 64 and 256: the first level starts at
    // its own size (no slack, all work where its block ends), the second later
    // (its work spread over the calls after its blocks end).
    const auto h = decayingResponse (5000, 3);
    const auto layout = ConvolutionLayout::build (static_cast<int> (h.size()), 64, { 64, 256 });
    ASSERT_TRUE (layout.isValid());
    ASSERT_EQ (layout.levels.size(), 2u);
    ASSERT_GT (layout.levels[1].offset, layout.levels[1].partitionSize) << "the second level has slack";
    const ConvolutionResponse response (h.data(), layout);

    auto x = testsignals::noise (12000, 4);
    std::fill (x.begin() + 6000, x.begin() + 7000, 0.0f);

    for (size_t index = 0; index < layout.levels.size(); ++index)
    {
        const auto reference = directConvolution (x, tapsOf (h, layout.levels[index]));
        ASSERT_GT (peak (reference), 0.1);

        for (const auto& calls : callPatterns)
            EXPECT_LE (largestDifference (runPartition (response, index, x, calls), reference), 2e-6 * peak (reference))
                << "level " << index << ", first call " << calls[0] << " of " << calls.size();
    }
}
