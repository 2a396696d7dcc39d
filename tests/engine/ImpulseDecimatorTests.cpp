/*
 * Checks the decimator's filter from its stored taps to its output. The taps are first tested as
 * plain tables, then init is shown to select one of them by factor, and finally an impulse is run
 * through process to read the filter back. init comes before process because it sets the factor
 * and taps in use.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ImpulseDecimator.h"

using namespace emberhollow;

namespace
{
struct TableCase
{
    int factor;
    int order;
    const float* taps;
    double sum;
    // Pairs of tap index and expected value, spot checks beside the structural ones.
    std::vector<std::pair<int, double>> telling;
};
} // namespace

TEST (ImpulseDecimator, TablesMatchTheirDesign)
{
    const TableCase cases[] = {
        { 2, 40, ImpulseDecimator::decimatorTaps2(), 1.9989656, { { 19, 0.633073092 }, { 21, 0.633073092 }, { 17, -0.201755986 }, { 15, 0.110519379 }, { 1, -0.00210182997 } } },
        { 4, 80, ImpulseDecimator::decimatorTaps4(), 3.9974553, { { 39, 0.899060249 }, { 38, 0.633073092 }, { 37, 0.296354175 }, { 35, -0.173867077 }, { 1, -0.00112987997 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        const int centre = c.order / 2;

        EXPECT_EQ (c.taps[centre], 1.0f);
        EXPECT_EQ (c.taps[0], 0.0f);
        EXPECT_EQ (c.taps[c.order], 0.0f);

        // Symmetry about the centre gives every frequency the same delay of order / 2 input
        // samples.
        for (int n = 0; n <= c.order; ++n)
        {
            EXPECT_EQ (c.taps[n], c.taps[c.order - n]) << n;
            // Taps a multiple of the factor from the centre are zero: 18 and 22 for factor 2, 36
            // and 44 for factor 4.
            if (n != centre && (n - centre) % c.factor == 0)
            {
                EXPECT_EQ (c.taps[n], 0.0f) << n;
            }
        }

        for (auto [index, value] : c.telling)
            EXPECT_NEAR (c.taps[index], value, 2e-7) << index;

        // With the centre tap at 1, the gain at DC is close to the factor, not to 1.
        EXPECT_NEAR (std::accumulate (c.taps, c.taps + c.order + 1, 0.0), c.sum, 1e-6);
    }
}

TEST (ImpulseDecimator, InitPicksTheTableForTheFactor)
{
    // Factors other than 4 get the factor 2 table.
    const std::tuple<int, int, const float*> cases[] = {
        { 2, 40, ImpulseDecimator::decimatorTaps2() }, { 4, 80, ImpulseDecimator::decimatorTaps4() },
        { 3, 40, ImpulseDecimator::decimatorTaps2() }, { 1, 40, ImpulseDecimator::decimatorTaps2() },
        { 7, 40, ImpulseDecimator::decimatorTaps2() },
    };

    for (auto [factor, order, taps] : cases)
    {
        ImpulseDecimator d;
        d.init (factor);
        EXPECT_EQ (d.getOrder(), order) << factor;
        EXPECT_EQ (d.getCoefficients(), taps) << factor;
    }
}

TEST (ImpulseDecimator, DecimatesWithTheFilterDelayAndCount)
{
    // An impulse comes out as every D-th tap of the filter, N/2 input samples late.
    for (int factor : { 2, 4 })
    {
        // The -7 marks output that process has not written.
        std::vector<float> input (400, 0.0f), output (401, -7.0f);
        input[0] = 1.0f;

        ImpulseDecimator d;
        d.init (factor);
        d.process (input.data(), output.data(), 398);

        // Rounds up: 398 samples give 199 outputs for factor 2 and 100 for factor 4.
        const int produced = (398 + factor - 1) / factor;
        EXPECT_EQ (output[static_cast<size_t> (produced)], -7.0f) << "wrote past ceil (L / D)";
        EXPECT_NE (output[static_cast<size_t> (produced - 1)], -7.0f);

        const float* h = d.getCoefficients();
        for (int m = 0; m * factor <= d.getOrder(); ++m)
            EXPECT_FLOAT_EQ (output[static_cast<size_t> (m)], h[m * factor]) << factor << " " << m;

        // The centre tap lands on output N/(2D): 10 for both factors.
        EXPECT_EQ (output[10], 1.0f);
    }
}
