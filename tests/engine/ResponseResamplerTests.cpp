#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ResponseResampler.h"

using namespace emberhollow;

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Fit
{
    double gainDb;     // of the tone at its frequency, against the input's
    double phase;      // of the tone against the input's, in radians
    double residualDb; // everything else (images, aliases, noise), against the input's amplitude
};

// Fits a tone of frequency f to the output's middle second (away from the
// ends, where the filter meets the cut) and measures what is left.
Fit fitTone (const std::vector<float>& y, double rate, double f)
{
    const auto begin = static_cast<size_t> (0.25 * rate), end = static_cast<size_t> (1.25 * rate);
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (size_t m = begin; m < end; ++m)
    {
        const double s = std::sin (2.0 * pi * f * m / rate), c = std::cos (2.0 * pi * f * m / rate);
        ss += s * s; sc += s * c; cc += c * c; ys += y[m] * s; yc += y[m] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;

    double residual = 0.0;
    for (size_t m = begin; m < end; ++m)
    {
        const double e = y[m] - a * std::sin (2.0 * pi * f * m / rate) - b * std::cos (2.0 * pi * f * m / rate);
        residual += e * e;
    }
    const double rms = std::sqrt (residual / static_cast<double> (end - begin));
    return { 20.0 * std::log10 (std::hypot (a, b)), std::atan2 (b, a), 20.0 * std::log10 (rms / std::sqrt (0.5)) };
}

std::vector<float> convertTone (double from, double to, double f)
{
    std::vector<float> x (static_cast<size_t> (1.5 * from));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float> (std::sin (2.0 * pi * f * static_cast<double> (n) / from));
    return ResponseResampler::convert (x.data(), static_cast<int> (x.size()), from, to);
}

struct RatePair
{
    double from, to;
};
} // namespace

// Tones across the band come out at their level (within 0.1 dB up to 20 kHz, or
// as high as the lower rate allows) and in phase (no delay: a thousandth of a
// radian is under 0.01 sample at 1 kHz), with images, aliases and rounding at
// least 100 dB below them.
TEST (ResponseResampler, PassesTheBandFlatWithImagesAndAliasesFarBelow)
{
    const RatePair pairs[] = { { 44100, 48000 }, { 48000, 44100 }, { 22050, 48000 }, { 96000, 48000 }, { 192000, 44100 }, { 8000, 44100 } };

    for (const auto& p : pairs)
    {
        const double top = std::min (20000.0, 0.9 * std::min (p.from, p.to) / 2.0);
        for (const double f : { 50.0, 1000.0, top / 2.0, top })
        {
            SCOPED_TRACE (testing::Message() << p.from << " to " << p.to << " Hz, tone at " << f << " Hz");
            const auto y = convertTone (p.from, p.to, f);
            ASSERT_EQ (y.size(), static_cast<size_t> (std::llround (1.5 * p.from * p.to / p.from)));
            const auto fit = fitTone (y, p.to, f);
            EXPECT_LT (std::abs (fit.gainDb), 0.1);
            EXPECT_LT (std::abs (fit.phase), 1e-3 * f / 1000.0 + 1e-6);
            EXPECT_LT (fit.residualDb, -100.0);
        }
    }
}

// Tones above the lower rate's Nyquist frequency do not fold back into the band.
TEST (ResponseResampler, RejectsWhatTheLowerRateCannotCarry)
{
    const struct { RatePair rates; double f; } cases[] = {
        { { 96000, 48000 }, 30000 }, { { 96000, 48000 }, 45000 }, { { 48000, 44100 }, 23000 }, { { 192000, 44100 }, 60000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rates.from << " to " << c.rates.to << " Hz, tone at " << c.f << " Hz");
        const auto y = convertTone (c.rates.from, c.rates.to, c.f);
        double energy = 0.0;
        const auto begin = static_cast<size_t> (0.25 * c.rates.to), end = static_cast<size_t> (1.25 * c.rates.to);
        for (size_t m = begin; m < end; ++m)
            energy += y[m] * y[m];
        EXPECT_LT (10.0 * std::log10 (energy / static_cast<double> (end - begin) / 0.5), -100.0);
    }
}

TEST (ResponseResampler, CopiesAtEqualRatesAndRefusesNothingToConvert)
{
    const std::vector<float> x { 0.5f, -0.25f, 0.125f };
    EXPECT_EQ (ResponseResampler::convert (x.data(), 3, 48000, 48000), x);
    EXPECT_TRUE (ResponseResampler::convert (x.data(), 0, 44100, 48000).empty());
    EXPECT_TRUE (ResponseResampler::convert (nullptr, 3, 44100, 48000).empty());
    EXPECT_TRUE (ResponseResampler::convert (x.data(), 3, 0, 48000).empty());
}
