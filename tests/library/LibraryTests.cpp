// The stored library: table layout, sample invariants and the lookup.
#include "engine/ImpulseLibrary.h"
#include "engine/data/ImpulseDesign.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace emberhollow;

namespace
{
// One sample rate's tables beside the literal totals they must add up to. Both rates share the
// numbering, so entry k of lengths and offsets describes response k + 1.
struct StoredSet
{
    int rate;
    const float* pool;
    // One past the last sample, so poolEnd - pool is the pool's size.
    const float* poolEnd;
    const int* lengths;
    const int* offsets;
    long expectedTotal;
    int expectedLastOffset;
};

// The last offset plus the last length gives the total: 4410484 + 139196 = 4549680 at 44.1 kHz. A
// changed length moves these literals and those in the tests below together.
const StoredSet storedSets[] = {
    { 44100, irSamples44k, irSamples44kEnd, irLengths44k, irOffsets44k, 4549680, 4410484 },
    { 48000, irSamples48k, irSamples48kEnd, irLengths48k, irOffsets48k, 4940436, 4788940 },
};

TEST (ImpulseLibraryTables, OffsetsRunOverCompletePoolsOfLengthsDivisibleByFour)
{
    for (const auto& set : storedSets)
    {
        SCOPED_TRACE (set.rate);
        long total = 0;
        for (int k = 0; k < impulseResponseCount; ++k)
        {
            // Compared before this length is added, so total is the sum of all earlier lengths: 0
            // for number 1, then 117716 for number 2 at 44.1 kHz. A gap or overlap between
            // neighbours fails here.
            EXPECT_EQ (set.offsets[k], total) << "number " << k + 1;
            EXPECT_EQ (set.lengths[k] % 4, 0) << "number " << k + 1;
            EXPECT_GT (set.lengths[k], 0);
            // Under four seconds: 176400 samples at 44.1 kHz, which number 7 with 172852 stays
            // below.
            EXPECT_LT (set.lengths[k], 4 * set.rate) << "number " << k + 1;
            total += set.lengths[k];
        }
        EXPECT_EQ (total, set.expectedTotal);
        EXPECT_EQ (set.offsets[impulseResponseCount - 1], set.expectedLastOffset);
        // The pool holds every sample of the last response too.
        EXPECT_EQ (set.poolEnd - set.pool, set.expectedTotal);
    }
}

TEST (ImpulseLibraryTables, LengthsMatchTheLibraryTable)
{
    struct Row
    {
        int number, at44k, at48k;
    };
    const Row rows[] = { { 1, 117716, 127096 }, { 7, 172852, 186804 }, { 12, 115960, 122984 }, { 16, 70016, 82308 },
                         { 17, 39272, 42740 },  { 19, 172588, 187844 }, { 34, 135584, 147568 }, { 38, 139196, 151496 } };
    for (const auto& row : rows)
    {
        EXPECT_EQ (irLengths44k[row.number - 1], row.at44k) << "number " << row.number;
        EXPECT_EQ (irLengths48k[row.number - 1], row.at48k) << "number " << row.number;
    }
}

TEST (ImpulseLibrarySamples, EveryResponseHasUnitEnergyNoDcAndAModestPeak)
{
    for (const auto& set : storedSets)
        for (int number = 1; number <= impulseResponseCount; ++number)
        {
            const auto response = findImpulse (set.rate, number);
            double energy = 0.0, sum = 0.0, peak = 0.0;
            bool finite = true;
            for (int i = 0; i < response.length; ++i)
            {
                const double v = response.samples[i];
                // Tracked separately because std::max keeps the old peak when v is NaN, so the
                // peak alone would not show it.
                finite = finite && std::isfinite (v);
                energy += v * v;
                // The plain sum is the response's gain at 0 Hz, so near zero means a constant
                // input leaves almost nothing behind.
                sum += v;
                peak = std::max (peak, std::abs (v));
            }
            SCOPED_TRACE (testing::Message() << set.rate << " Hz, number " << number);
            EXPECT_TRUE (finite);
            EXPECT_NEAR (energy, 1.0, 1.0e-5);
            EXPECT_NEAR (sum, 0.0, 0.004);
            EXPECT_GE (peak, 0.024);
            EXPECT_LE (peak, 0.133);
        }
}

TEST (ImpulseLibrarySamples, StoredDataIsWhatTheModelRenders)
{
    // The shortest spring tank, rendered again here: the build's render is deterministic and embedded unchanged.
    constexpr int number = 2;
    for (const auto& set : storedSets)
    {
        const auto rendered = irmodel::renderUnit (irmodel::designUnit (number), set.rate).samples;
        const auto stored = findImpulse (set.rate, number);
        // Stops the test on a length mismatch, since the loop below indexes both by the stored
        // length and could run past the end of the render.
        ASSERT_EQ ((int) rendered.size(), stored.length);
        // Counted with exact comparison and reported once, instead of one failure for each
        // differing sample.
        int differing = 0;
        for (int i = 0; i < stored.length; ++i)
            differing += rendered[(size_t) i] != stored.samples[i] ? 1 : 0;
        EXPECT_EQ (differing, 0) << set.rate << " Hz";
    }
}

TEST (FindImpulse, PicksTheSetByRateAndTheResponseByNumber)
{
    struct Case
    {
        int setRate, number;
        const float* pool;
        long offset;
        int length;
    };
    // Only 44100 picks the 44.1 kHz set. Other rates, here 0, 88200, 96000 and -44100, get the 48
    // kHz one, even a multiple of 44100.
    const Case cases[] = {
        { 44100, 1, irSamples44k, 0, 117716 },       { 48000, 1, irSamples48k, 0, 127096 },
        { 44100, 38, irSamples44k, 4410484, 139196 }, { 48000, 38, irSamples48k, 4788940, 151496 },
        { 44100, 2, irSamples44k, 117716, 61780 },    { 96000, 2, irSamples48k, 127096, 66716 },
        { 0, 17, irSamples48k, irOffsets48k[16], 42740 }, { 88200, 17, irSamples48k, irOffsets48k[16], 42740 },
        { -44100, 38, irSamples48k, 4788940, 151496 },
    };
    for (const auto& c : cases)
    {
        const auto response = findImpulse (c.setRate, c.number);
        // Compares addresses, not sample values: the lookup must point into the pool itself, as
        // number 2 at 44.1 kHz does 117716 samples in.
        EXPECT_EQ (response.samples, c.pool + c.offset) << c.setRate << " Hz, number " << c.number;
        EXPECT_EQ (response.length, c.length) << c.setRate << " Hz, number " << c.number;
    }
}

TEST (FindImpulse, NumbersOutsideTheLibraryFindNothing)
{
    // Numbers count from 1, so 0 and 39 are the nearest misses on either side of the 38 responses.
    // Each must give a null pointer with length 0.
    for (const int rate : { 44100, 48000 })
        for (const int number : { 0, -1, 39, 1000 })
        {
            const auto response = findImpulse (rate, number);
            EXPECT_EQ (response.samples, nullptr) << number;
            EXPECT_EQ (response.length, 0) << number;
        }
}
} // namespace
