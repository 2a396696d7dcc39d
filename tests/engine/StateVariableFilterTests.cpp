// The state-variable filter's steady forms (four samples a step, one channel
// or two) against its sample-by-sample form: the same filter, whatever the
// cutoff, the output kept or the length of the call.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/StateVariableFilter.h"

using namespace emberhollow;

namespace
{
std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (length);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}
} // namespace

TEST (StateVariableFilter, SteadyFormsFollowTheSampleBySampleForm)
{
    using Output = StateVariableFilter::Output;
    constexpr double rate = 48000.0;
    const auto x = noise (4000, 5), other = noise (4000, 6);

    for (const double hz : { 5.0, 40.0, 1000.0, 20000.0 })
        for (const Output which : { Output::low, Output::high })
        {
            SCOPED_TRACE (testing::Message() << hz << " Hz, " << (which == Output::low ? "low" : "high"));
            StateVariableFilter reference, single, first, second;
            for (auto* f : { &reference, &single, &first, &second })
                f->setCutoff (hz, rate);

            std::vector<float> expected (x.size()), alone (x.size()), paired (x.size()), pairedOther (x.size());
            for (size_t i = 0; i < x.size(); ++i)
            {
                const auto y = reference.process (x[i]);
                expected[i] = static_cast<float> (which == Output::low ? y.low : y.high);
            }

            // Calls of every length around the four-sample step, in place for one channel.
            alone = x;
            size_t at = 0;
            for (int call = 0; at < x.size(); ++call)
            {
                const int count = std::min (static_cast<int> (x.size() - at), call % 11);
                single.filter (alone.data() + at, alone.data() + at, count, which);
                StateVariableFilter::filterPair (first, x.data() + at, paired.data() + at, second, other.data() + at, pairedOther.data() + at, count, which);
                at += static_cast<size_t> (count);
            }

            double largest = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                largest = std::max ({ largest, std::abs (double (alone[i]) - expected[i]), std::abs (double (paired[i]) - expected[i]) });
            EXPECT_LE (largest, 1.0e-6);

            // The second channel of the pair is its own filter.
            StateVariableFilter alsoReference;
            alsoReference.setCutoff (hz, rate);
            double largestOther = 0.0;
            for (size_t i = 0; i < other.size(); ++i)
            {
                const auto y = alsoReference.process (other[i]);
                largestOther = std::max (largestOther, std::abs (double (pairedOther[i]) - (which == Output::low ? y.low : y.high)));
            }
            EXPECT_LE (largestOther, 1.0e-6);
        }
}
