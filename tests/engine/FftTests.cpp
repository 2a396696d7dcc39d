/*
 * Checks the float FFT from several sides: against a double-precision FFTW transform, by a forward
 * and backward round trip, by the contents of its tables, and by results worked out by hand. Data
 * is interleaved real and imaginary floats; n counts complex points, so the transforms get the
 * length 2 * n. Forward means a positive exponent here, and neither direction scales its result.
 * Random inputs have fixed seeds, and their errors are measured relative to the reference's RMS
 * against a bound that grows with log2 of n.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include <fftw3.h>

#include "engine/Fft.h"

namespace
{
constexpr int largestN = 131072;
constexpr double pi = 3.14159265358979323846;
constexpr double floatEpsilon = std::numeric_limits<float>::epsilon();

// Index and twiddle tables made for n points, in buffers sized for the largest n whatever n is.
// That leaves room behind a small table to see whether anything was written past its end.
struct Tables
{
    std::vector<int> index = std::vector<int> (2 + largestN, 0);
    // NaN marks entries that were not written: a transform that used one would carry NaN into its
    // output and fail the comparison.
    std::vector<float> twiddle = std::vector<float> (largestN, std::numeric_limits<float>::quiet_NaN());

    // Takes complex points, but fftMakeTables is given half of that, whereas the transforms are
    // given twice n.
    explicit Tables (int n) { fftMakeTables (n / 2, index.data(), twiddle.data()); }
};

// Mirrors the lowest `bits` bits of value: 6 of 3 bits (110) becomes 3 (011). Applying it twice
// gives value back.
int reverseBits (int value, int bits)
{
    int result = 0;
    for (int i = 0; i < bits; ++i)
        result |= ((value >> i) & 1) << (bits - 1 - i);
    return result;
}

// Exact for powers of two, the sizes used here (8 gives 3); other sizes would round up. 1 gives 0.
int log2Of (int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

std::vector<float> randomComplex (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> data (2 * static_cast<size_t> (n));
    for (auto& x : data)
        x = uniform (random);
    return data;
}

// Double-precision transform of `data` with exp(sign * 2 pi i jk / N).
std::vector<std::complex<double>> referenceDft (const std::vector<float>& data, int sign)
{
    const int n = static_cast<int> (data.size() / 2);
    std::vector<std::complex<double>> in (static_cast<size_t> (n)), out (static_cast<size_t> (n));
    for (int k = 0; k < n; ++k)
        in[static_cast<size_t> (k)] = { data[2 * static_cast<size_t> (k)], data[2 * static_cast<size_t> (k) + 1] };

    // FFTW calls the positive exponent backward, the opposite of the naming in Fft.h, hence the
    // swap. FFTW_ESTIMATE leaves the arrays alone while planning, so the input can be filled
    // beforehand.
    auto* plan = fftw_plan_dft_1d (n, reinterpret_cast<fftw_complex*> (in.data()), reinterpret_cast<fftw_complex*> (out.data()),
                                   sign > 0 ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);
    return out;
}

struct Error
{
    double rms;  // RMS error relative to the reference's RMS
    double max;  // largest error relative to the reference's RMS
};

// The reference must not be all zero, as both figures are divided by its RMS.
Error relativeError (const std::vector<float>& actual, const std::vector<std::complex<double>>& expected)
{
    double errorSquares = 0.0, referenceSquares = 0.0, largest = 0.0;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const double e = std::abs (std::complex<double> (actual[2 * k], actual[2 * k + 1]) - expected[k]);
        errorSquares += e * e;
        referenceSquares += std::norm (expected[k]);
        // std::max drops a NaN error here, but the sum of squares keeps it, so the rms check still
        // fails.
        largest = std::max (largest, e);
    }
    const double referenceRms = std::sqrt (referenceSquares / static_cast<double> (expected.size()));
    return { std::sqrt (errorSquares / static_cast<double> (expected.size())) / referenceRms, largest / referenceRms };
}

// For N = 131072 the bound is 17 x 1.19e-7, about 2.0e-6, which allows 1.0e-6 RMS and 4.1e-6 for
// the worst point. N = 1 would give a bound of zero that nothing can meet.
void expectWithinBound (const Error& error, int n, const char* what)
{
    // A radix-4 float FFT gains rounding error roughly with the number of stages.
    const double bound = floatEpsilon * log2Of (n);
    EXPECT_LT (error.rms, 0.5 * bound) << what << " N = " << n;
    EXPECT_LT (error.max, 2.0 * bound) << what << " N = " << n;
}
} // namespace

TEST (Fft, BothDirectionsMatchDoublePrecisionDftForEverySize)
{
    // One table set, made for the largest size, serves the smaller sizes too.
    Tables tables (largestN);

    for (int n = 2; n <= largestN; n *= 2)
    {
        const auto input = randomComplex (n, static_cast<unsigned> (n));

        auto forward = input;
        fftForward (2 * n, forward.data(), tables.index.data(), tables.twiddle.data());
        expectWithinBound (relativeError (forward, referenceDft (input, +1)), n, "forward");

        auto backward = input;
        fftBackward (2 * n, backward.data(), tables.index.data(), tables.twiddle.data());
        expectWithinBound (relativeError (backward, referenceDft (input, -1)), n, "backward");
    }
}

TEST (Fft, BackwardOfForwardIsNTimesInput)
{
    Tables tables (largestN);

    for (int n = 2; n <= largestN; n *= 2)
    {
        const auto input = randomComplex (n, 7u + static_cast<unsigned> (n));
        auto data = input;
        fftForward (2 * n, data.data(), tables.index.data(), tables.twiddle.data());
        fftBackward (2 * n, data.data(), tables.index.data(), tables.twiddle.data());

        // Without scaling, the round trip multiplies the input by n, so the expected values are
        // scaled rather than the result.
        std::vector<std::complex<double>> expected (static_cast<size_t> (n));
        for (size_t k = 0; k < expected.size(); ++k)
            expected[k] = std::complex<double> (input[2 * k], input[2 * k + 1]) * static_cast<double> (n);

        expectWithinBound (relativeError (data, expected), n, "round trip");
    }
}

TEST (Fft, TwiddleTableIsBitReversedFirstQuadrantAndServesSmallerSizes)
{
    const Tables largest (largestN);

    for (int n = 8; n <= largestN; n *= 2)
    {
        const Tables own (n);
        EXPECT_EQ (own.index[0], n / 2);
        EXPECT_EQ (own.index[1], 1);

        // The table holds n/4 cosine and sine pairs, n/2 floats in all. For n = 16 the reversed
        // order of p is 0, 2, 1, 3, giving the angles 0, pi/4, pi/8, 3 pi/8. Doubling n adds a bit
        // to the reversal and so doubles its result, which keeps the angle at each p unchanged:
        // this is why a larger table begins with the smaller one.
        const int quarter = n / 4;
        for (int p = 0; p < quarter; ++p)
        {
            const double angle = 2.0 * pi * reverseBits (p, log2Of (quarter)) / n;
            ASSERT_NEAR (own.twiddle[2 * static_cast<size_t> (p)], std::cos (angle), 1e-7) << "N = " << n << " p = " << p;
            ASSERT_NEAR (own.twiddle[2 * static_cast<size_t> (p) + 1], std::sin (angle), 1e-7) << "N = " << n << " p = " << p;
            // The table for the largest size begins with this one, bit for bit.
            ASSERT_EQ (own.twiddle[2 * static_cast<size_t> (p)], largest.twiddle[2 * static_cast<size_t> (p)]) << "N = " << n;
            ASSERT_EQ (own.twiddle[2 * static_cast<size_t> (p) + 1], largest.twiddle[2 * static_cast<size_t> (p) + 1]) << "N = " << n;
        }
        // The first float after the table must still hold the NaN from the constructor.
        EXPECT_TRUE (std::isnan (own.twiddle[static_cast<size_t> (n / 2)])) << "wrote past N/2 floats, N = " << n;
    }

    // Sizes up to 4 points need no twiddles: only the index entries are written.
    const Tables four (4);
    EXPECT_EQ (four.index[0], 2);
    EXPECT_EQ (four.index[1], 1);
    EXPECT_TRUE (std::isnan (four.twiddle[0]));
}

TEST (Fft, BitReversalPermutesAndItsVariantConjugates)
{
    // Filled with -1 instead of a prepared table, so the permutation has to work without
    // fftMakeTables having run.
    std::vector<int> scratch (2 + largestN, -1);

    for (int n = 2; n <= largestN; n *= 2)
    {
        std::vector<float> data (2 * static_cast<size_t> (n));
        for (int q = 0; q < n; ++q)
        {
            // Each point carries its own index, with the half telling the imaginary part from the
            // real one. All these values are exact in a float, so the checks below can ask for
            // equality.
            data[2 * static_cast<size_t> (q)] = static_cast<float> (q);
            data[2 * static_cast<size_t> (q) + 1] = static_cast<float> (q) + 0.5f;
        }
        auto conjugated = data;

        fftBitReverse (2 * n, scratch.data(), data.data());
        fftBitReverseConjugate (2 * n, scratch.data(), conjugated.data());

        const int bits = log2Of (n);
        for (int q = 0; q < n; ++q)
        {
            const auto at = 2 * static_cast<size_t> (reverseBits (q, bits));
            ASSERT_EQ (data[at], static_cast<float> (q)) << "N = " << n;
            ASSERT_EQ (data[at + 1], static_cast<float> (q) + 0.5f) << "N = " << n;
            ASSERT_EQ (conjugated[at], static_cast<float> (q)) << "N = " << n;
            ASSERT_EQ (conjugated[at + 1], -(static_cast<float> (q) + 0.5f)) << "N = " << n;
        }
    }
}

TEST (Fft, SmallSizesAndImpulses)
{
    // Two points: (a0 + a1, a0 - a1) in both directions, no table needed.
    {
        std::vector<int> index (4, 0);
        std::vector<float> twiddle (4, std::numeric_limits<float>::quiet_NaN());
        // The points are 1 + 2i and 3 + 5i: their sum is 4 + 7i and their difference -2 - 3i.
        float forward[4] = { 1.0f, 2.0f, 3.0f, 5.0f };
        float backward[4] = { 1.0f, 2.0f, 3.0f, 5.0f };
        fftForwardWithTables (4, forward, index.data(), twiddle.data());
        fftBackward (4, backward, index.data(), twiddle.data());
        for (const float* result : { forward, backward })
        {
            EXPECT_EQ (result[0], 4.0f);
            EXPECT_EQ (result[1], 7.0f);
            EXPECT_EQ (result[2], -2.0f);
            EXPECT_EQ (result[3], -3.0f);
        }
    }

    // Eight points: the table is (1, 0), (cos pi/4, cos pi/4) and nothing more.
    {
        const Tables eight (8);
        EXPECT_EQ (eight.twiddle[0], 1.0f);
        EXPECT_EQ (eight.twiddle[1], 0.0f);
        EXPECT_FLOAT_EQ (eight.twiddle[2], static_cast<float> (std::sqrt (0.5)));
        EXPECT_EQ (eight.twiddle[3], eight.twiddle[2]);
    }

    // Impulses: at 0 -> all ones; at 1 -> exp(+2 pi i k / N) forward, exp(-...) backward.
    for (int n : { 2, 4, 8, 16, 1024 })
    {
        for (int position : { 0, 1 })
        {
            // The impulse at 1 pins down the sign of the exponent, which a round trip cannot: with
            // both directions swapped it would still return n times the input. For n = 4, k = 1
            // must be +i forward and -i backward.
            for (int sign : { +1, -1 })
            {
                Tables tables (n);
                std::vector<float> data (2 * static_cast<size_t> (n), 0.0f);
                data[2 * static_cast<size_t> (position)] = 1.0f;

                if (sign > 0)
                    fftForwardWithTables (2 * n, data.data(), tables.index.data(), tables.twiddle.data());
                else
                    fftBackward (2 * n, data.data(), tables.index.data(), tables.twiddle.data());

                for (int k = 0; k < n; ++k)
                {
                    // Starting with sign * 2.0 keeps the whole product in double; k / n on its own
                    // would be an integer division giving 0.
                    const double angle = sign * 2.0 * pi * position * k / n;
                    ASSERT_NEAR (data[2 * static_cast<size_t> (k)], std::cos (angle), 1e-6) << n << " " << position << " " << sign;
                    ASSERT_NEAR (data[2 * static_cast<size_t> (k) + 1], std::sin (angle), 1e-6) << n << " " << position << " " << sign;
                }
            }
        }
    }
}
