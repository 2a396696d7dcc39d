#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/StreamingConvolver.h"
#include "testsupport/DirectConvolution.h"
#include "testsupport/TestSignals.h"

namespace
{
using testsignals::noise;

// Decaying noise (to about -40 dB at its end) that starts at 1.0.
std::vector<float> decayingImpulse (int length, unsigned seed)
{
    auto h = noise (length, seed);
    for (int i = 0; i < length; ++i)
        h[static_cast<size_t> (i)] *= std::exp (-4.6f * static_cast<float> (i) / static_cast<float> (length));
    if (length > 0)
        h[0] = 1.0f;
    return h;
}

// A noise burst followed by silence.
std::vector<float> burstThenSilence (int burst, int total, unsigned seed)
{
    auto x = noise (burst, seed);
    x.resize (static_cast<size_t> (total), 0.0f);
    return x;
}

// Samples of one call placed against an inaccessible page, after their last
// sample or before their first: touching anything outside the call faults.
class GuardedSamples
{
public:
    enum class Guard { after, before };

    GuardedSamples (int numSamples, Guard guard)
    {
        const auto page = static_cast<size_t> (sysconf (_SC_PAGESIZE));
        const size_t dataBytes = sizeof (float) * static_cast<size_t> (numSamples);
        bytes = (dataBytes + page - 1) / page * page + page;
        base = static_cast<char*> (mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE (base, MAP_FAILED);
        if (guard == Guard::after)
        {
            EXPECT_EQ (mprotect (base + bytes - page, page, PROT_NONE), 0);
            data = reinterpret_cast<float*> (base + bytes - page - dataBytes);
        }
        else
        {
            EXPECT_EQ (mprotect (base, page, PROT_NONE), 0);
            data = reinterpret_cast<float*> (base + page);
        }
    }

    ~GuardedSamples() { munmap (base, bytes); }
    GuardedSamples (const GuardedSamples&) = delete;
    GuardedSamples& operator= (const GuardedSamples&) = delete;

    float* data = nullptr;

private:
    char* base = nullptr;
    size_t bytes = 0;
};

enum class Placement { inPlace, separate };

// Runs the whole input through the engine in calls whose sizes cycle through
// `pattern`. Every call's samples sit in fresh guarded pages (alternately
// guarded after and before), in place or in separate input and output arrays.
std::vector<float> run (StreamingConvolver& convolver, const std::vector<float>& input, const std::vector<int>& pattern,
                        Placement placement = Placement::separate)
{
    std::vector<float> output;
    size_t start = 0;
    for (size_t call = 0; start < input.size(); ++call)
    {
        const int size = std::min (pattern[call % pattern.size()], static_cast<int> (input.size() - start));
        const auto guard = call % 2 == 0 ? GuardedSamples::Guard::after : GuardedSamples::Guard::before;
        GuardedSamples in (size, guard), out (size, guard);
        std::copy (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start) + size, in.data);
        float* destination = placement == Placement::inPlace ? in.data : out.data;
        convolver.process (in.data, destination, size);
        output.insert (output.end(), destination, destination + size);
        start += static_cast<size_t> (size);
    }
    return output;
}

// Largest difference from the reference, relative to the reference's peak (1
// for a silent reference, so that the difference counts as it is).
double relativeError (const std::vector<float>& output, const std::vector<double>& reference)
{
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        peak = std::max (peak, std::abs (reference[i]));
        worst = std::max (worst, std::abs (output[i] - reference[i]));
    }
    return worst / (peak > 0.0 ? peak : 1.0);
}

std::vector<int> randomSizes (int count, int largest, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> size (0, largest);
    std::vector<int> sizes (static_cast<size_t> (count));
    for (auto& s : sizes)
        s = size (random);
    return sizes;
}

const std::vector<int> cyclingSizes { 64, 17, 256, 1, 100, 511, 1024 };
} // namespace

// The output is the convolution with no delay, whatever the calls' sizes and
// whatever the response's length. The input is a burst, then silence long
// enough for the whole tail.
TEST (StreamingConvolver, MatchesDirectConvolution)
{
    struct Case
    {
        int length;
        std::vector<int> calls;
        int maximumBlockSize;
        int burst;
        Placement placement;
        const char* why;
    };
    const Case cases[] = {
        { 3000, { 1 }, 1, 2000, Placement::separate, "one-sample calls" },
        { 3000, { 1, 2, 1, 60 }, 64, 2000, Placement::separate, "calls far shorter than the maximum" },
        { 20000, randomSizes (97, 1024, 5u), 1024, 30000, Placement::separate, "random sizes from 0 to the maximum" },
        { 5000, { 0, 64, 0, 0, 33 }, 64, 6000, Placement::inPlace, "empty calls between others, in place" },
        { 40, { 64, 17 }, 64, 500, Placement::inPlace, "response shorter than the first partition" },
        { 1, { 7, 64 }, 64, 300, Placement::separate, "single tap" },
        { 0, { 64 }, 64, 300, Placement::separate, "empty response: silence" },
        { 70000, { 4096, 3 }, 1024, 20000, Placement::separate, "calls longer than the maximum" },
        { 192000, cyclingSizes, 1024, 3000, Placement::inPlace, "4 s at 48 kHz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.length) + " taps: " + c.why);
        const auto h = decayingImpulse (c.length, 17u);
        const auto input = burstThenSilence (c.burst, c.burst + c.length + 1000, 5u);

        StreamingConvolver convolver;
        ASSERT_TRUE (convolver.prepare (h.data(), c.length, c.maximumBlockSize));
        EXPECT_EQ (convolver.getImpulseLength(), c.length);

        const auto output = run (convolver, input, c.calls, c.placement);
        EXPECT_LT (relativeError (output, directConvolution (input, h)), 1e-6);
    }
}

// Layouts other than the one chosen for the response: levels whose work has no
// slack, part of a block period or a whole one, steps of 2 to 16 between
// partition sizes, a head longer than the first partition, a first level
// computed in every call whose partitions are longer or shorter than the calls.
TEST (StreamingConvolver, AnyValidLayoutMatchesDirectConvolution)
{
    struct Case
    {
        int head;
        std::vector<int> sizes;
        const char* why;
    };
    const Case cases[] = {
        { 16, { 16, 32, 64, 128, 256 }, "doubling sizes, first level without slack" },
        { 48, { 32, 64, 1024 }, "first level with half a block period of slack" },
        { 64, { 32, 512 }, "first level with a whole block period of slack" },
        { 8, { 8, 128, 2048 }, "steps of 16" },
        { 0, { 64, 512 }, "no head, partitions shorter than most calls" },
        { 0, { 2048, 4096 }, "no head, partitions longer than every call" },
    };
    const int length = 9000;
    const auto h = decayingImpulse (length, 37u);
    const auto input = burstThenSilence (4000, 4000 + length + 500, 38u);
    const auto reference = directConvolution (input, h);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        StreamingConvolver convolver;
        ASSERT_TRUE (convolver.prepare (h.data(), ConvolutionLayout::build (length, c.head, c.sizes), 512));
        EXPECT_LT (relativeError (run (convolver, input, cyclingSizes), reference), 1e-6);
    }
}

// Responses that start after a pre-delay, or fall silent for a while, skip
// the silent taps and partitions; the output stays the convolution. Layouts
// with a head and with a first level computed in every call, silences that
// end inside the head, inside a partition, and cover whole levels, and the
// layout chosen for a response with a pre-delay.
TEST (StreamingConvolver, SilentStretchesOfTheResponseMatchDirectConvolution)
{
    struct Case
    {
        int silentFrom, silentTo;
        int head;
        std::vector<int> sizes;
        const char* why;
    };
    const Case cases[] = {
        { 0, 40, 64, { 64, 512 }, "pre-delay ending inside the head" },
        { 0, 700, 64, { 64, 512 }, "pre-delay past the head and the first level" },
        { 0, 300, 0, { 128, 1024 }, "pre-delay over the first partitions of a level computed every call" },
        { 0, 2500, 0, { 128, 1024 }, "pre-delay over every partition of a level computed every call" },
        { 0, 5000, 0, { 64, 512, 4096 }, "pre-delay over whole levels" },
        { 1200, 4100, 16, { 16, 256, 1024 }, "silence in the middle" },
        { 0, 3000, 0, {}, "the layout chosen for a pre-delay: the silence as its head" },
    };
    const int length = 9000;
    const auto input = burstThenSilence (4000, 4000 + length + 500, 41u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto h = decayingImpulse (length, 43u);
        std::fill (h.begin() + c.silentFrom, h.begin() + c.silentTo, 0.0f);
        StreamingConvolver convolver;
        if (c.sizes.empty())
        {
            ASSERT_TRUE (convolver.prepare (h.data(), length, 64));
            EXPECT_EQ (convolver.getLayout().headLength, c.silentTo);
        }
        else
        {
            ASSERT_TRUE (convolver.prepare (h.data(), ConvolutionLayout::build (length, c.head, c.sizes), 512));
        }
        EXPECT_LT (relativeError (run (convolver, input, cyclingSizes), directConvolution (input, h)), 1e-6);
    }

    // A pre-delay longer than twice the largest partition is a head only that
    // far, so the input history stays what the levels need.
    const auto layout = ConvolutionLayout::forResponse (192000, 64, 150000);
    EXPECT_TRUE (layout.isValid());
    EXPECT_EQ (layout.headLength, 2 * layout.largestPartition());
}

// The same stream cut into calls two different ways gives the same output, and
// the same layout the same samples whenever its stages run.
TEST (StreamingConvolver, OutputDoesNotDependOnCallSizes)
{
    const auto h = decayingImpulse (50000, 29u);
    const auto input = noise (120000, 31u);

    StreamingConvolver steady, cycling;
    ASSERT_TRUE (steady.prepare (h.data(), 50000, 256));
    ASSERT_TRUE (cycling.prepare (h.data(), 50000, 1024));

    const auto a = run (steady, input, { 256 });
    const auto b = run (cycling, input, cyclingSizes);
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        peak = std::max (peak, static_cast<double> (std::abs (a[i])));
        worst = std::max (worst, static_cast<double> (std::abs (a[i] - b[i])));
    }
    EXPECT_LE (worst, 1e-6 * peak);

    // Running the larger levels' stages early changes when they are computed,
    // not what: the same layout gives the same samples.
    StreamingConvolver usual, early;
    ASSERT_TRUE (usual.prepare (h.data(), 50000, 256));
    ASSERT_TRUE (early.prepare (h.data(), 50000, 256));
    early.setEarlyStages (true);
    EXPECT_EQ (run (early, input, cyclingSizes), run (usual, input, cyclingSizes));
}

// Invalid arguments leave the engine not ready, also when it was ready before;
// not ready, it outputs silence and says so.
TEST (StreamingConvolver, InvalidPreparationLeavesItSilentAndNotReady)
{
    const auto h = decayingImpulse (1000, 3u);
    struct Case
    {
        const float* impulse;
        int length;
        int maximumBlockSize;
    };
    const Case cases[] = {
        { nullptr, 10, 64 },
        { h.data(), -1, 64 },
        { h.data(), 1000, 0 },
        { h.data(), 1000, -64 },
        { h.data(), StreamingConvolver::maximumImpulseLength + 1, 64 },
    };

    StreamingConvolver neverPrepared;
    auto block = noise (256, 1u);
    neverPrepared.process (block.data(), block.data(), 256);
    EXPECT_FALSE (neverPrepared.isReady());
    EXPECT_TRUE (std::all_of (block.begin(), block.end(), [] (float v) { return v == 0.0f; }));

    StreamingConvolver convolver;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("length " + std::to_string (c.length) + ", block " + std::to_string (c.maximumBlockSize));
        ASSERT_TRUE (convolver.prepare (h.data(), 1000, 64));
        run (convolver, noise (500, 2u), { 64 });

        EXPECT_FALSE (convolver.prepare (c.impulse, c.length, c.maximumBlockSize));
        EXPECT_FALSE (convolver.isReady());
        EXPECT_TRUE (convolver.isSilent());
        EXPECT_EQ (convolver.getImpulseLength(), 0);

        const auto output = run (convolver, noise (300, 4u), { 100 });
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float v) { return v == 0.0f; }));
    }

    StreamingConvolver sharing;
    EXPECT_FALSE (sharing.prepareSharing (neverPrepared, 64));
    EXPECT_FALSE (sharing.isReady());

    // Layouts that would convolve wrongly: a level due before its block ends,
    // a gap before a level, partitions that do not reach the end.
    auto early = ConvolutionLayout::build (1000, 16, { 32, 64 });
    auto gap = ConvolutionLayout::build (1000, 64, { 64, 256 });
    gap.levels[1].offset += 64;
    auto shortOfTheEnd = ConvolutionLayout::build (1000, 64, { 64, 256 });
    shortOfTheEnd.levels.back().count -= 1;
    for (const auto& layout : { early, gap, shortOfTheEnd })
        EXPECT_FALSE (convolver.prepare (h.data(), layout, 64));
}

// Silence: once an input's tail has ended the engine says so; a caller that
// then skips calls gets, on resuming, the convolution of the new input alone.
// reset() ends a tail at once.
TEST (StreamingConvolver, SilenceAllowsSkippingCallsAndResetEndsTheTail)
{
    const int length = 30000;
    const auto h = decayingImpulse (length, 7u);
    StreamingConvolver convolver;
    ASSERT_TRUE (convolver.prepare (h.data(), length, 128));
    EXPECT_TRUE (convolver.isSilent());

    run (convolver, noise (1000, 8u), { 128 });
    EXPECT_FALSE (convolver.isSilent());
    const auto tail = run (convolver, std::vector<float> (static_cast<size_t> (length), 0.0f), { 128 });
    EXPECT_NE (tail.back(), 0.0f) << "the tail is still audible " << length << " samples after the burst";
    EXPECT_FALSE (convolver.isSilent());

    // Zeros until silent (a little over the response plus the largest partitions).
    int zeros = 0;
    while (! convolver.isSilent() && zeros < 4 * length)
    {
        run (convolver, std::vector<float> (128, 0.0f), { 128 });
        zeros += 128;
    }
    ASSERT_TRUE (convolver.isSilent());

    // Calls skipped for any stretch (here: an odd one), then a new burst.
    const auto input = burstThenSilence (3000, 3000 + length + 500, 9u);
    const auto resumed = run (convolver, input, { 77 });
    EXPECT_LT (relativeError (resumed, directConvolution (input, h)), 1e-6);

    run (convolver, noise (2000, 10u), { 128 });
    convolver.reset();
    EXPECT_TRUE (convolver.isSilent());
    const auto afterReset = run (convolver, input, { 128 });
    EXPECT_LT (relativeError (afterReset, directConvolution (input, h)), 1e-6);
}

TEST (StreamingConvolver, ACallEndingInMoreZerosThanTheResponseIsStillHeard)
{
    // From silence, calls each holding a few samples and then more zeros than
    // the response is long: what they hold must come out.
    for (int length : { 1, 3, 64 })
    {
        const auto h = decayingImpulse (length, 12u);
        StreamingConvolver convolver;
        ASSERT_TRUE (convolver.prepare (h.data(), length, 512));
        auto input = std::vector<float> (2048, 0.0f);
        input[5] = 1.0f;
        input[1030] = -0.5f;
        EXPECT_LT (relativeError (run (convolver, input, { 1024 }), directConvolution (input, h)), 1e-6) << length;
    }
}

// A second channel sharing the first one's response computes the same as one
// prepared on its own, also while the first runs on another thread; the two
// hold one copy of the spectra between them, and the second keeps working
// after the first is prepared again with another response.
TEST (StreamingConvolver, SharedResponseServesASecondChannel)
{
    const auto h = decayingImpulse (48000, 11u);
    const auto input = noise (60000, 12u);

    StreamingConvolver left, right, alone;
    ASSERT_TRUE (left.prepare (h.data(), 48000, 512));
    ASSERT_TRUE (right.prepareSharing (left, 512));
    ASSERT_TRUE (alone.prepare (h.data(), 48000, 512));
    EXPECT_EQ (right.getImpulseLength(), 48000);
    EXPECT_EQ (left.getMemoryBytes() + right.getMemoryBytes() - right.getResponseBytes(),
               2 * alone.getMemoryBytes() - alone.getResponseBytes());

    std::vector<float> leftOutput;
    std::thread leftThread ([&] { leftOutput = run (left, input, { 512 }); });
    const auto rightOutput = run (right, input, cyclingSizes);
    leftThread.join();
    EXPECT_EQ (leftOutput, run (alone, input, { 512 }));
    alone.reset();
    EXPECT_EQ (rightOutput, run (alone, input, cyclingSizes));

    const auto other = decayingImpulse (100, 13u);
    ASSERT_TRUE (left.prepare (other.data(), 100, 512));
    right.reset();
    alone.reset();
    EXPECT_EQ (run (right, input, cyclingSizes), run (alone, input, cyclingSizes));
}

// Storage follows the response: a 4 s response at 48 kHz costs a few bytes per
// tap per channel, not the tens of megabytes of a fixed-size engine.
TEST (StreamingConvolver, MemoryFollowsTheResponse)
{
    const auto h = decayingImpulse (192000, 19u);
    StreamingConvolver longOne, shortOne;
    ASSERT_TRUE (longOne.prepare (h.data(), 192000, 64));
    ASSERT_TRUE (shortOne.prepare (h.data(), 4800, 64));
    EXPECT_LT (longOne.getMemoryBytes(), 24u * 192000u);
    EXPECT_LT (shortOne.getMemoryBytes(), longOne.getMemoryBytes() / 10);
}
