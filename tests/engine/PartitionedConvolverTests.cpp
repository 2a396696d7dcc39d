#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/PartitionedConvolver.h"

namespace
{
std::vector<float> noise (int count, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> x (static_cast<size_t> (count));
    for (auto& v : x)
        v = uniform (random);
    return x;
}

// Exponentially decaying noise (to about -40 dB) that starts with 1.0, so the
// first non-zero output sample marks the delay.
std::vector<float> decayingImpulse (int length, unsigned seed)
{
    auto h = noise (length, seed);
    for (int i = 0; i < length; ++i)
        h[static_cast<size_t> (i)] *= std::exp (-4.6f * static_cast<float> (i) / static_cast<float> (length));
    if (length > 0)
        h[0] = 1.0f;
    return h;
}

std::unique_ptr<PartitionedConvolver> makeConvolver (const std::vector<float>& impulse, int blockSize, int blocksPerFrame)
{
    auto convolver = std::make_unique<PartitionedConvolver>();
    convolver->init (impulse.data(), static_cast<int> (impulse.size()), blockSize, blocksPerFrame);
    return convolver;
}

// A block of b samples that ends where an inaccessible page begins: touching
// any sample past the block faults.
class GuardedBlock
{
public:
    explicit GuardedBlock (int numSamples)
    {
        const auto page = static_cast<size_t> (sysconf (_SC_PAGESIZE));
        const size_t dataBytes = sizeof (float) * static_cast<size_t> (numSamples);
        bytes = (dataBytes + page - 1) / page * page + page;
        base = static_cast<char*> (mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE (base, MAP_FAILED);
        EXPECT_EQ (mprotect (base + bytes - page, page, PROT_NONE), 0);
        data = reinterpret_cast<float*> (base + bytes - page - dataBytes);
    }

    ~GuardedBlock() { munmap (base, bytes); }
    GuardedBlock (const GuardedBlock&) = delete;
    GuardedBlock& operator= (const GuardedBlock&) = delete;

    float* data = nullptr;

private:
    char* base = nullptr;
    size_t bytes = 0;
};

// Feeds `input` (a whole number of blocks) block by block. Each block sits
// right before a guard page and its view claims more samples than the block
// size: the engine must read and write exactly blockSize samples.
std::vector<float> run (PartitionedConvolver& convolver, const std::vector<float>& input)
{
    const int b = convolver.getBlockSize();
    GuardedBlock block (b);
    std::vector<float> output;

    for (size_t start = 0; start + static_cast<size_t> (b) <= input.size(); start += static_cast<size_t> (b))
    {
        std::copy (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start) + b, block.data);
        convolver.process ({ block.data, b + 64, 44100 });
        output.insert (output.end(), block.data, block.data + b);
    }
    return output;
}

// Direct convolution in double precision.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h, size_t outputLength)
{
    std::vector<double> y (outputLength, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (x[i] == 0.0f)
            continue;
        for (size_t k = 0; k < h.size() && i + k < outputLength; ++k)
            y[i + k] += static_cast<double> (x[i]) * h[k];
    }
    return y;
}

int firstNonZero (const std::vector<float>& y)
{
    for (size_t i = 0; i < y.size(); ++i)
        if (y[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}

struct Shape
{
    int length;
    int blockSize;
    int blocksPerFrame;
};

std::string describe (const Shape& s)
{
    return "L = " + std::to_string (s.length) + ", b = " + std::to_string (s.blockSize) + ", m = " + std::to_string (s.blocksPerFrame);
}

int expectedDelay (const Shape& s)
{
    return s.blocksPerFrame == 1 ? 0 : 2 * s.blockSize * s.blocksPerFrame - s.blockSize;
}
} // namespace

// Output against a direct double-precision convolution, with the delay measured
// as the first non-zero output (the impulse response and the input both start
// with a non-zero sample): 0 for m = 1, 2B - b for m > 1.
TEST (PartitionedConvolver, MatchesDirectConvolutionWithMeasuredDelay)
{
    struct Case
    {
        Shape shape;
        int fftSize;
        int partitionLength;
        int burst;  // samples of noise input before silence
        const char* why;
    };
    const Case cases[] = {
        { { 10000, 600, 1 }, 4096, 3497, 6000, "block not a power of two (K = 3)" },
        { { 10491, 600, 1 }, 4096, 3497, 6000, "L = 3P: empty last partition" },
        { { 3, 1, 1 }, 2, 2, 50, "smallest FFT" },
        { { 16, 1, 1 }, 4, 4, 50, "tie between N = 4 and N = 8 keeps 4" },
        { { 5484, 37, 3 }, 1024, 914, 3000, "odd b, m = 3, L = 6P" },
        { { 4000, 100, 5 }, 1024, 525, 3000, "last phase takes the remainder" },
        { { 16000, 64, 16 }, 2048, 1025, 4000, "frames of 1024 from small blocks" },
        { { 33000, 2, 128 }, 512, 257, 3000, "m = 128" },
        { { 192000, 512, 2 }, 16384, 15361, 300, "longest impulse response" },
        { { 150000, 65537, 1 }, 131072, 65536, 300, "largest FFT" },
    };

    for (const auto& c : cases)
    {
        const auto& s = c.shape;
        SCOPED_TRACE (describe (s) + ": " + c.why);

        const auto h = decayingImpulse (s.length, 17u);
        auto convolver = makeConvolver (h, s.blockSize, s.blocksPerFrame);
        ASSERT_TRUE (convolver->isReady());
        EXPECT_EQ (convolver->getFftSize(), c.fftSize);
        EXPECT_EQ (convolver->getPartitionLength(), c.partitionLength);
        EXPECT_EQ (convolver->getNumPartitions(), s.length / c.partitionLength + 1);
        EXPECT_EQ (convolver->getFrameSize(), s.blockSize * s.blocksPerFrame);

        const int delay = expectedDelay (s);
        const int blocks = (delay + c.burst + s.length) / s.blockSize + 2;
        auto input = noise (c.burst, 5u);
        input[0] = 0.75f;
        input.resize (static_cast<size_t> (blocks) * static_cast<size_t> (s.blockSize), 0.0f);

        const auto output = run (*convolver, input);
        const auto reference = directConvolution (input, h, output.size());

        const int measuredDelay = firstNonZero (output);
        ASSERT_EQ (measuredDelay, delay);
        ASSERT_GE (measuredDelay, (s.blocksPerFrame - 1) * s.blockSize);  // the first m - 1 calls are silent

        double peak = 0.0, worst = 0.0;
        for (size_t t = 0; t + static_cast<size_t> (delay) < output.size(); ++t)
        {
            peak = std::max (peak, std::abs (reference[t]));
            worst = std::max (worst, std::abs (output[t + static_cast<size_t> (delay)] - reference[t]));
        }
        EXPECT_LT (worst, 2e-6 * peak) << "worst error " << worst << " against peak " << peak;
    }
}

// Calls flush only the accumulator values they changed; the result must be the
// same, bit for bit, as flushing the whole accumulator after every call.
TEST (PartitionedConvolver, PartialFlushIsBitIdenticalToWholeFlush)
{
    const Shape shapes[] = { { 10000, 600, 1 }, { 5484, 37, 3 }, { 16000, 64, 16 }, { 4000, 100, 5 } };

    for (const auto& s : shapes)
    {
        const auto h = decayingImpulse (s.length, 23u);
        auto partial = makeConvolver (h, s.blockSize, s.blocksPerFrame);
        auto whole = makeConvolver (h, s.blockSize, s.blocksPerFrame);
        whole->setFlushWholeAccumulator (true);

        // Loud noise, then a faint stretch and silence, where the flush decides
        // what is left of the tail.
        auto input = noise (3 * s.length, 31u);
        const auto faint = noise (s.length, 37u, 1e-6f);
        input.insert (input.end(), faint.begin(), faint.end());
        input.resize ((input.size() / static_cast<size_t> (s.blockSize) + 1) * static_cast<size_t> (s.blockSize) + 2 * static_cast<size_t> (s.length), 0.0f);
        input.resize (input.size() - input.size() % static_cast<size_t> (s.blockSize));

        const auto a = run (*partial, input);
        const auto b = run (*whole, input);
        ASSERT_EQ (a.size(), b.size());
        EXPECT_EQ (std::memcmp (a.data(), b.data(), sizeof (float) * a.size()), 0) << describe (s);
    }
}

// Invalid arguments and partitionings that cannot exist or would not fit leave
// the engine not ready (also when it was ready before), and a not-ready engine
// leaves the block alone.
TEST (PartitionedConvolver, UnusableConfigurationsLeaveItNotReady)
{
    const auto h = decayingImpulse (1024, 3u);  // init must not read past it in any case below
    const Shape shapes[] = {
        { 0, 64, 1 },
        { 1, 64, 1 },
        { 65, 64, 1 },          // B a power of two and L <= B + 1: only P = 1
        { 1000, 341, 3 },       // the cheapest size would need 501 spectra of 1024 points
        { 3000, 64, 16 },       // fewer partitions than blocks per frame
        { -5, 64, 1 },
        { 1000, 0, 1 },
        { 1000, -64, 1 },
        { 1000, 64, 0 },
        { 1000, 64, 129 },
        { 1000, 1 << 20, 128 }, // frame size overflows
        { 1000, 131073, 1 },    // frame longer than the largest FFT
        { 196000, 65537, 1 },   // N = 131,072 fits the spectra (K = 3) but L + 2N not the accumulator
        { 454144, 64, 1 },
        { INT_MAX, 64, 1 },
    };

    auto convolver = std::make_unique<PartitionedConvolver>();
    for (const auto& s : shapes)
    {
        convolver->init (h.data(), 1000, 100, 1);
        ASSERT_TRUE (convolver->isReady());

        convolver->init (h.data(), s.length, s.blockSize, s.blocksPerFrame);
        EXPECT_FALSE (convolver->isReady()) << describe (s);

        auto block = noise (256, 1u);
        const auto before = block;
        convolver->process ({ block.data(), 256, 44100 });
        EXPECT_EQ (block, before) << describe (s);
    }

    convolver->init (nullptr, 1000, 100, 1);
    EXPECT_FALSE (convolver->isReady());

    convolver->init (h.data(), 1000, 100, 1);
    convolver->reset();
    EXPECT_FALSE (convolver->isReady());
}

// reset + init leaves nothing of the previous stream: the output is the same as
// that of a fresh engine.
TEST (PartitionedConvolver, ReinitialisedEngineMatchesFreshOne)
{
    const auto longImpulse = decayingImpulse (20000, 41u);
    const auto shortImpulse = decayingImpulse (5484, 43u);
    const auto input = noise (111 * 200, 47u);

    auto reused = makeConvolver (longImpulse, 256, 4);
    run (*reused, noise (256 * 90, 53u));
    reused->reset();
    reused->init (shortImpulse.data(), static_cast<int> (shortImpulse.size()), 37, 3);

    auto fresh = makeConvolver (shortImpulse, 37, 3);
    EXPECT_EQ (run (*reused, input), run (*fresh, input));
}

// The accumulator passes through (x + 1) - 1 after every call: what a call
// carries over to later calls keeps full-scale values but loses values far
// below them. With h = {1, 1, 1} and one block per call, an impulse's response
// beyond its own call comes entirely from the carried accumulator.
TEST (PartitionedConvolver, AccumulatorFlushDropsOnlyFaintCarriedValues)
{
    const std::vector<float> h { 1.0f, 1.0f, 1.0f };

    for (const float level : { 0.5f, 1e-9f })
    {
        auto convolver = makeConvolver (h, 1, 1);
        ASSERT_TRUE (convolver->isReady());
        std::vector<float> input (6, 0.0f);
        input[0] = level;
        const auto output = run (*convolver, input);

        EXPECT_FLOAT_EQ (output[0], level);
        const float carried = level == 0.5f ? level : 0.0f;
        EXPECT_EQ (output[1], carried) << level;
        EXPECT_EQ (output[2], carried) << level;
        EXPECT_EQ (output[3], 0.0f) << level;
    }
}
