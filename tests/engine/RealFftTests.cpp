#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/AlignedFloats.h"
#include "engine/RealFft.h"
#include "analysis/TestSignals.h"

using namespace emberhollow;

using testsignals::pi;

// The spectrum against a direct DFT in double precision, and the way back, for
// sizes from the smallest (where the half-spectra have no pairs to combine) to
// larger than the engine uses.
TEST (RealFft, MatchesDirectTransformBothWays)
{
    for (const int n : { 2, 4, 8, 64, 1024, 65536 })
    {
        SCOPED_TRACE ("size " + std::to_string (n));
        RealFft fft (n);
        const auto bins = static_cast<size_t> (n / 2 + 1);
        AlignedFloats input, real, imag, output, scratch;
        input.allocate (static_cast<size_t> (n));
        real.allocate (bins);
        imag.allocate (bins);
        output.allocate (static_cast<size_t> (n));
        scratch.allocate (static_cast<size_t> (fft.getScratchSize()));

        const auto noise = testsignals::noise (n, static_cast<unsigned> (n));
        std::copy (noise.begin(), noise.end(), input.data());

        fft.forward (input.data(), real.data(), imag.data(), scratch.data());

        // Direct DFT of bins spread over the range (every bin for small sizes)
        // and of the last one.
        std::vector<int> checked;
        for (int k = 0; k < n / 2; k += std::max (1, n / 64) + (k % 2))
            checked.push_back (k);
        checked.push_back (n / 2);
        double peak = 0.0, worst = 0.0;
        for (const int k : checked)
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += static_cast<double> (input.data()[i]) * std::polar (1.0, -2.0 * pi * static_cast<double> (k) * i / n);
            peak = std::max (peak, std::abs (sum));
            worst = std::max (worst, std::abs (sum - std::complex<double> (real.data()[k], imag.data()[k])));
        }
        EXPECT_LT (worst, 1e-6 * peak * std::log2 (n));

        fft.inverse (real.data(), imag.data(), output.data(), scratch.data());
        double roundTrip = 0.0;
        for (int i = 0; i < n; ++i)
            roundTrip = std::max (roundTrip, std::abs (static_cast<double> (output.data()[i]) / n - input.data()[i]));
        EXPECT_LT (roundTrip, 1e-6 * std::log2 (n));
    }
}
