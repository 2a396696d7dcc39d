#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "engine/RateConverter.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Setting
{
    int direction;
    int factor;
};

const Setting allSettings[] = {
    { RateConverter::down, 2 }, { RateConverter::down, 4 }, { RateConverter::up, 2 }, { RateConverter::up, 4 }
};

std::string describe (const Setting& s)
{
    return std::string (s.direction == RateConverter::down ? "down" : "up") + " by " + std::to_string (s.factor);
}

std::unique_ptr<RateConverter> makeConverter (const Setting& s)
{
    auto converter = std::make_unique<RateConverter>();
    converter->init (s.direction, s.factor);
    return converter;
}

// Runs `input` through the converter in blocks of `blockSize` and returns the
// concatenated output.
std::vector<float> convert (RateConverter& converter, std::vector<float> input, int blockSize, int rate = 96000)
{
    std::vector<float> output;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (blockSize)));
        BlockView view { input.data() + start, n, rate };
        converter.process (view);
        output.insert (output.end(), view.data, view.data + view.numSamples);
    }
    return output;
}

std::vector<float> sine (int count, double cyclesPerSample, double amplitude)
{
    std::vector<float> x (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * pi * cyclesPerSample * i));
    return x;
}

std::vector<float> noise (int count, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (count));
    for (auto& v : x)
        v = uniform (random);
    return x;
}

// Amplitude of the component at `cyclesPerSample` over samples [start, start + count).
double amplitudeAt (const std::vector<float>& y, int start, int count, double cyclesPerSample)
{
    std::complex<double> sum;
    for (int t = 0; t < count; ++t)
        sum += static_cast<double> (y[static_cast<size_t> (start + t)]) * std::polar (1.0, -2.0 * pi * cyclesPerSample * t);
    return 2.0 * std::abs (sum) / count;
}

double rms (const std::vector<float>& y, int start, int count)
{
    double sum = 0.0;
    for (int t = 0; t < count; ++t)
        sum += static_cast<double> (y[static_cast<size_t> (start + t)]) * y[static_cast<size_t> (start + t)];
    return std::sqrt (sum / count);
}

// Response of holding every sample D times, at f cycles per output sample.
double holdGain (double f, int factor)
{
    return std::abs (std::sin (pi * f * factor) / (factor * std::sin (pi * f)));
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

// The converter's low-pass for `factor`, run directly from a zero state.
void filterFromRest (std::vector<float>& samples, int factor)
{
    IirCascade cascade;
    cascade.coefficients = factor == 2 ? converterCoefficients2 : converterCoefficients4;
    cascade.gains = factor == 2 ? converterGains2 : converterGains4;
    cascade.numSections = 10;
    cascade.process (samples.data(), static_cast<int> (samples.size()));
}
} // namespace

TEST (RateConverter, ConstantInputSettlesToOne)
{
    for (const auto& setting : allSettings)
    {
        auto converter = makeConverter (setting);
        const auto output = convert (*converter, std::vector<float> (8192, 1.0f), 512);
        for (size_t i = output.size() - 256; i < output.size(); ++i)
            ASSERT_NEAR (output[i], 1.0f, 1e-5f) << describe (setting) << " at " << i;
    }
}

// Frequencies are in cycles per sample at the higher rate, where the filter runs:
// flat within 0.1 dB at 0.2 (by 2) / 0.1 (by 4), at least 80 dB down at 0.3 / 0.15.
TEST (RateConverter, PassbandAndStopbandMeasuredWithSines)
{
    struct Case
    {
        Setting setting;
        double pass;
        double stop;
    };
    const Case cases[] = {
        { { RateConverter::down, 2 }, 0.2, 0.3 },
        { { RateConverter::down, 4 }, 0.1, 0.15 },
        { { RateConverter::up, 2 }, 0.2, 0.3 },
        { { RateConverter::up, 4 }, 0.1, 0.15 },
    };
    constexpr double amplitude = 0.5;
    constexpr int settle = 8000;   // samples at the higher rate
    constexpr int window = 10000;  // a whole number of cycles of every component

    for (const auto& c : cases)
    {
        const int d = c.setting.factor;

        if (c.setting.direction == RateConverter::down)
        {
            for (const double f : { c.pass, c.stop })
            {
                auto converter = makeConverter (c.setting);
                const auto y = convert (*converter, sine (settle + window, f, amplitude), 1000);
                const double gain = rms (y, settle / d, window / d) / (amplitude / std::sqrt (2.0));

                if (f == c.pass)
                    EXPECT_NEAR (decibels (gain), 0.0, 0.1) << describe (c.setting) << " at " << f;
                else
                    EXPECT_LT (decibels (gain), -80.0) << describe (c.setting) << " at " << f;
            }
        }
        else
        {
            // A sine at the lower rate comes out at `pass` with its image at
            // `stop`; both are corrected for the response of the hold.
            auto converter = makeConverter (c.setting);
            const auto y = convert (*converter, sine ((settle + window) / d, c.pass * d, amplitude), 250);

            const double passGain = amplitudeAt (y, settle, window, c.pass) / (amplitude * holdGain (c.pass, d));
            const double imageGain = amplitudeAt (y, settle, window, c.stop) / (amplitude * holdGain (c.stop, d));
            EXPECT_NEAR (decibels (passGain), 0.0, 0.1) << describe (c.setting);
            EXPECT_LT (decibels (imageGain), -80.0) << describe (c.setting);
        }
    }
}

TEST (RateConverter, CountsRatesAndSamplePositions)
{
    // Down by 2 of 7 samples: filtered positions 0, 2, 4; the filter has run over all 7.
    {
        auto converter = makeConverter ({ RateConverter::down, 2 });
        auto reference = makeConverter ({ RateConverter::down, 2 });
        const auto input = noise (7 + 6, 3u);

        auto filtered = input;
        filterFromRest (filtered, 2);

        auto first = std::vector<float> (input.begin(), input.begin() + 7);
        BlockView view { first.data(), 7, 88200 };
        converter->process (view);
        EXPECT_EQ (view.numSamples, 3);
        EXPECT_EQ (view.sampleRate, 44100);
        EXPECT_EQ (view.data, converter->getOutputData());
        EXPECT_EQ (converter->getOutputCount(), 3);
        EXPECT_EQ (converter->getOutputRate(), 44100);
        EXPECT_EQ (std::vector<float> (view.data, view.data + 3), (std::vector<float> { filtered[0], filtered[2], filtered[4] }));

        // The next block starts a new group at its own first sample (input 7).
        auto second = std::vector<float> (input.begin() + 7, input.end());
        view = { second.data(), 6, 88200 };
        converter->process (view);
        EXPECT_EQ (std::vector<float> (view.data, view.data + 3), (std::vector<float> { filtered[7], filtered[9], filtered[11] }));
    }

    // Up by 4 of 3 samples: 12 samples, each input held four times before filtering.
    {
        auto converter = makeConverter ({ RateConverter::up, 4 });
        std::vector<float> input { 0.5f, -1.0f, 0.25f };
        std::vector<float> held { 0.5f, 0.5f, 0.5f, 0.5f, -1.0f, -1.0f, -1.0f, -1.0f, 0.25f, 0.25f, 0.25f, 0.25f };
        filterFromRest (held, 4);

        BlockView view { input.data(), 3, 48000 };
        converter->process (view);
        EXPECT_EQ (view.numSamples, 12);
        EXPECT_EQ (view.sampleRate, 192000);
        EXPECT_EQ (std::vector<float> (view.data, view.data + 12), held);
    }

    // An empty view stays empty, at the converter's buffer, with the rate converted.
    for (const auto& setting : allSettings)
    {
        auto converter = makeConverter (setting);
        BlockView view { nullptr, 0, 96000 };
        converter->process (view);
        EXPECT_EQ (view.numSamples, 0) << describe (setting);
        EXPECT_EQ (view.data, converter->getOutputData()) << describe (setting);
        EXPECT_EQ (view.sampleRate, setting.direction == RateConverter::down ? 96000 / setting.factor : 96000 * setting.factor);
    }
}

// The filter runs on from block to block: any split of the signal gives the same
// samples as one block (for down conversion, the groups restart at every block,
// so each block's output is the one-block filtered signal at the block's own
// positions 0, D, 2D, ...).
TEST (RateConverter, FilterStateCarriesAcrossAnyBlockSplit)
{
    const auto input = noise (1800, 11u);  // up by 4 stays within one buffer
    const int splits[] = { 1, 7, 64, 333, 1, 2, 3, 500, 90, 799 };

    for (const auto& setting : allSettings)
    {
        auto whole = makeConverter (setting);
        auto pieces = makeConverter (setting);

        auto wholeInput = input;
        BlockView view { wholeInput.data(), static_cast<int> (wholeInput.size()), 96000 };
        whole->process (view);
        const std::vector<float> wholeOutput (view.data, view.data + view.numSamples);

        std::vector<float> expected, actual;
        auto pieceInput = input;
        size_t start = 0;
        for (const int split : splits)
        {
            BlockView piece { pieceInput.data() + start, split, 96000 };
            pieces->process (piece);
            actual.insert (actual.end(), piece.data, piece.data + piece.numSamples);

            if (setting.direction == RateConverter::down)
            {
                // The one-block call filtered its input in place.
                for (int i = 0; i < split / setting.factor; ++i)
                    expected.push_back (wholeInput[start + static_cast<size_t> (i * setting.factor)]);
            }
            start += static_cast<size_t> (split);
        }
        ASSERT_EQ (start, input.size());

        if (setting.direction == RateConverter::up)
            expected = wholeOutput;

        EXPECT_EQ (actual, expected) << describe (setting);

        // init clears the filter: the used converter then matches a fresh one.
        pieces->init (setting.direction, setting.factor);
        auto again = input;
        BlockView repeat { again.data(), static_cast<int> (again.size()), 96000 };
        pieces->process (repeat);
        EXPECT_EQ (std::vector<float> (repeat.data, repeat.data + repeat.numSamples), wholeOutput) << describe (setting);
    }
}

// Requests beyond the 8192-sample buffer are clamped, and a converter without a
// filter for its factor copies the samples through.
TEST (RateConverter, CapacityClampAndUnsupportedFactor)
{
    struct Case
    {
        Setting setting;
        int requested;
        int expectedCount;
        int inputUsed;
    };
    const Case cases[] = {
        { { RateConverter::down, 2 }, 20000, 8192, 16384 },
        { { RateConverter::down, 4 }, 40000, 8192, 32768 },
        { { RateConverter::up, 2 }, 5000, 8192, 4096 },
        { { RateConverter::up, 4 }, 5000, 8192, 2048 },
        { { RateConverter::down, 2 }, -5, 0, 0 },
        { { RateConverter::down, 3 }, 10000, 8192, 8192 },
    };

    for (const auto& c : cases)
    {
        auto converter = makeConverter (c.setting);
        const auto input = noise (std::max (c.requested, 0) + 16, 5u);
        auto samples = input;
        BlockView view { samples.data(), c.requested, 48000 };
        converter->process (view);

        EXPECT_EQ (view.numSamples, c.expectedCount) << describe (c.setting) << " of " << c.requested;
        // Down conversion filters the caller's samples in place, but only those it used.
        for (size_t i = static_cast<size_t> (c.inputUsed); i < input.size(); ++i)
            ASSERT_EQ (samples[i], input[i]) << describe (c.setting) << " of " << c.requested;
        for (int i = 0; i < view.numSamples; ++i)
            ASSERT_TRUE (std::isfinite (view.data[i]));
    }

    auto passThrough = makeConverter ({ RateConverter::down, 1 });
    auto samples = noise (100, 9u);
    BlockView view { samples.data(), 100, 44100 };
    passThrough->process (view);
    EXPECT_EQ (view.sampleRate, 44100);
    EXPECT_EQ (std::vector<float> (view.data, view.data + view.numSamples), samples);
}
