#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "engine/HalfbandStage.h"
#include "engine/RateConverter.h"
#include "analysis/TestSignals.h"

using namespace emberhollow;

namespace
{
using testsignals::largestDifference;
using testsignals::noise;
using testsignals::pi;
using testsignals::rms;
using testsignals::sine;

using Direction = RateConverter::Direction;

struct Setting
{
    Direction direction;
    int factor;
};

const Setting allSettings[] = {
    { Direction::down, 2 }, { Direction::down, 4 }, { Direction::down, 8 }, { Direction::up, 2 }, { Direction::up, 4 }, { Direction::up, 8 }
};

struct Design
{
    const IirCascade::Section* sections;
    float gain;
};

Design designFor (int factor)
{
    switch (factor)
    {
        case 2: return { converterSections2, converterGain2 };
        default: return { converterSections4, converterGain4 };
    }
}

std::string describe (const Setting& s)
{
    return std::string (s.direction == Direction::down ? "down" : "up") + " by " + std::to_string (s.factor);
}

std::unique_ptr<RateConverter> makeConverter (const Setting& s)
{
    auto converter = std::make_unique<RateConverter>();
    converter->init (s.direction, s.factor);
    return converter;
}

// Runs `input` through the converter in calls whose sizes, counted at the higher
// rate, cycle through `callSizes`, and returns the concatenated output. Going
// up, the input is at the lower rate and the calls produce `outputLength`
// samples in all (by default every input sample held D times).
std::vector<float> convert (RateConverter& converter, std::vector<float> input, std::vector<int> callSizes, int outputLength = -1)
{
    const bool down = converter.getDirection() == Direction::down;
    const int d = converter.getFactor();
    const int total = down ? static_cast<int> (input.size()) : (outputLength >= 0 ? outputLength : static_cast<int> (input.size()) * d);
    std::vector<float> output, low (input.size() + 1), high (static_cast<size_t> (total) + 1);
    size_t lowPosition = 0, call = 0;

    for (int start = 0; start < total;)
    {
        const int n = std::min (callSizes[call++ % callSizes.size()], total - start);
        const int expected = converter.lowRateCountFor (n);

        if (down)
        {
            const int k = converter.process (input.data() + start, low.data(), n);
            EXPECT_EQ (k, expected);
            output.insert (output.end(), low.begin(), low.begin() + k);
        }
        else
        {
            const int k = converter.process (high.data(), input.data() + lowPosition, n);
            EXPECT_EQ (k, expected);
            lowPosition += static_cast<size_t> (k);
            output.insert (output.end(), high.begin(), high.begin() + n);
        }

        start += n;
    }
    return output;
}

std::vector<float> convert (RateConverter& converter, std::vector<float> input, int callSize)
{
    return convert (converter, std::move (input), std::vector<int> { callSize });
}

// Amplitude of the component at `cyclesPerSample` over samples [start, start + count).
double amplitudeAt (const std::vector<float>& y, int start, int count, double cyclesPerSample)
{
    std::complex<double> sum;
    for (int t = 0; t < count; ++t)
        sum += static_cast<double> (y[static_cast<size_t> (start + t)]) * std::polar (1.0, -2.0 * pi * cyclesPerSample * t);
    return 2.0 * std::abs (sum) / count;
}

// Response of holding every sample D times, at f cycles per output sample.
double holdGain (double f, int factor)
{
    return std::abs (std::sin (pi * f * factor) / (factor * std::sin (pi * f)));
}

// What comes before the low-pass going up: the hold, except by 8, whose
// half-band stages interpolate without one.
double upGainBeforeFilter (double f, int factor) { return factor == 8 ? 1.0 : holdGain (f, factor); }

struct HalfbandDesign
{
    const float* branch0;
    int sections0;
    const float* branch1;
    int sections1;
};

const HalfbandDesign halfbandsBy8[] = {
    { halfbandDesignsBy8.first0, 1, halfbandDesignsBy8.first1, 1 },
    { halfbandDesignsBy8.second0, 2, halfbandDesignsBy8.second1, 1 },
    { halfbandDesignsBy8.third0, 4, halfbandDesignsBy8.third1, 3 },
};

// One half-band stage the plain way in double, at the higher rate:
// H (z) = (A0 (z^2) + z^-1 A1 (z^2)) / 2 with each all-pass section in z^2.
std::vector<double> halfbandAtHigherRate (const std::vector<double>& input, const HalfbandDesign& design)
{
    auto allPasses = [] (std::vector<double> x, const float* a, int sections)
    {
        for (int s = 0; s < sections; ++s)
        {
            std::vector<double> y (x.size());
            for (size_t n = 0; n < x.size(); ++n)
                y[n] = a[s] * x[n] + (n >= 2 ? x[n - 2] - a[s] * y[n - 2] : 0.0);
            x = y;
        }
        return x;
    };
    const auto first = allPasses (input, design.branch0, design.sections0);
    const auto second = allPasses (input, design.branch1, design.sections1);
    std::vector<double> output (input.size());
    for (size_t n = 0; n < input.size(); ++n)
        output[n] = 0.5 * (first[n] + (n >= 1 ? second[n - 1] : 0.0));
    return output;
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

// The converter's low-pass for `factor` from a zero state, computed the plain
// way in double: each section in transposed direct form II over the whole run
// in turn, then the gain.
std::vector<double> filterSectionBySection (const std::vector<float>& input, int factor)
{
    const IirCascade::Section* sections = designFor (factor).sections;
    std::vector<double> samples (input.begin(), input.end());

    for (int k = 0; k < IirCascade::numSections; ++k)
    {
        const double b1 = sections[k].b1, a1 = sections[k].a1, a2 = sections[k].a2;
        double s1 = 0.0, s2 = 0.0;

        for (auto& sample : samples)
        {
            const double x = sample, y = x + s1;
            s1 = (b1 * x + s2) - a1 * y;
            s2 = x - a2 * y;
            sample = y;
        }
    }

    for (auto& sample : samples)
        sample *= designFor (factor).gain;
    return samples;
}

// The converter's low-pass for `factor` over `input` in one call from a zero state.
std::vector<float> filteredInOneCall (std::vector<float> samples, int factor)
{
    IirCascade cascade;
    cascade.setDesign (designFor (factor).sections, designFor (factor).gain);
    cascade.process (samples.data(), static_cast<int> (samples.size()));
    return samples;
}

// Runs `input` through `cascade` (and, when given, a second stream through
// `second` beside it with processPair) in calls cycling through `split`.
void filterInCalls (IirCascade& cascade, std::vector<float>& samples, const std::vector<int>& split, IirCascade* second = nullptr,
                    std::vector<float>* secondSamples = nullptr)
{
    for (size_t start = 0, call = 0; start < samples.size();)
    {
        const int n = std::min (split[call++ % split.size()], static_cast<int> (samples.size() - start));
        if (second != nullptr)
            IirCascade::processPair (cascade, samples.data() + start, *second, secondSamples->data() + start, n);
        else
            cascade.process (samples.data() + start, n);
        start += static_cast<size_t> (n);
    }
}
} // namespace

// The pipelined cascade is the textbook filter within float rounding, gives
// the same samples however the stream is cut and whether or not a second
// stream runs beside it, and settles on zeros after its input stops: on loud
// noise, on a signal 200 dB down and on the decay into zeros.
TEST (IirCascade, PipelineIsTheSectionsInSeries)
{
    // The decay into zeros is long enough for the narrower design (by 4) to
    // fall 300 dB.
    auto input = noise (6000, 21u);
    for (size_t i = 1000; i < 2000; ++i)
        input[i] *= 1e-10f;
    std::fill (input.begin() + 2000, input.end(), 0.0f);
    const std::vector<int> splits[] = { { 6000 }, { 1 }, { 5, 9, 10, 11, 64, 0, 333, 2 } };
    auto otherInput = noise (6000, 22u);

    for (int factor : { 2, 4 })
    {
        const auto expected = filterSectionBySection (input, factor);
        const auto [sections, gain] = designFor (factor);
        std::vector<float> steady;

        for (const auto& split : splits)
        {
            for (bool paired : { false, true })
            {
                IirCascade cascade, beside;
                cascade.setDesign (sections, gain);
                beside.setDesign (sections, gain);
                auto output = input, other = otherInput;
                filterInCalls (cascade, output, split, paired ? &beside : nullptr, paired ? &other : nullptr);
                const std::string what = "factor " + std::to_string (factor) + (paired ? ", paired" : "") + ", calls of " + std::to_string (split[0]) + "...";

                if (steady.empty())
                    steady = output;
                EXPECT_EQ (output, steady) << what;
                EXPECT_TRUE (cascade.isSilent()) << what;

                // Float rounding against double, relative to the level of each part.
                for (size_t begin : { 0, 1000 })
                {
                    double worst = 0.0, peak = 0.0;
                    for (size_t i = begin; i < begin + 1000; ++i)
                    {
                        worst = std::max (worst, std::abs (output[i] - expected[i]));
                        peak = std::max (peak, std::abs (expected[i]));
                    }
                    EXPECT_LT (worst, 1e-5 * peak) << what << " from " << begin;
                }
            }
        }
    }
}

// By 8, the three half-band stages split into their phases are the
// half-band filters run at the higher rate: going down, every other sample of
// each stage's output; going up, each stage's input with zeros between its
// samples, filtered and doubled. From a zero state, in float against double,
// on noise and then on its decay into exact zeros (the slowest all-pass, at
// 48 kHz, takes about 1800 samples there to fall below the smallest float).
TEST (RateConverter, ByEightIsThreeHalfbandFilters)
{
    auto input = noise (20480, 31u);
    std::fill (input.begin() + 2048, input.end(), 0.0f);

    std::vector<double> expectedDown (input.begin(), input.end());
    for (const auto& stage : halfbandsBy8)
    {
        const auto filtered = halfbandAtHigherRate (expectedDown, stage);
        expectedDown.clear();
        for (size_t n = 0; n < filtered.size(); n += 2)
            expectedDown.push_back (filtered[n]);
    }

    const auto low = noise (512, 32u);
    std::vector<double> expectedUp (low.begin(), low.end());
    for (int stage = 2; stage >= 0; --stage)
    {
        std::vector<double> stuffed (2 * expectedUp.size(), 0.0);
        for (size_t n = 0; n < expectedUp.size(); ++n)
            stuffed[2 * n] = 2.0 * expectedUp[n];
        expectedUp = halfbandAtHigherRate (stuffed, halfbandsBy8[stage]);
    }

    for (const auto& split : std::vector<std::vector<int>> { { 20480 }, { 1, 7, 64, 333, 2, 3 } })
    {
        auto down = makeConverter ({ Direction::down, 8 });
        auto up = makeConverter ({ Direction::up, 8 });
        const auto outputDown = convert (*down, input, split);
        const auto outputUp = convert (*up, low, split);
        ASSERT_EQ (outputDown.size(), expectedDown.size());
        ASSERT_EQ (outputUp.size(), expectedUp.size());

        EXPECT_LT (largestDifference (outputDown, expectedDown), 1.0e-5) << "calls of " << split[0] << "...";
        EXPECT_LT (largestDifference (outputUp, expectedUp), 1.0e-5) << "calls of " << split[0] << "...";
        EXPECT_TRUE (down->isSilent());
    }
}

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
// flat within 0.1 dB at 0.2 (by 2) / 0.1 (by 4) / 0.05 (by 8), at least 80 dB
// down at 0.3 / 0.15 / 0.075.
TEST (RateConverter, PassbandAndStopbandMeasuredWithSines)
{
    struct Case
    {
        Setting setting;
        double pass;
        double stop;
    };
    const Case cases[] = {
        { { Direction::down, 2 }, 0.2, 0.3 },
        { { Direction::down, 4 }, 0.1, 0.15 },
        { { Direction::down, 8 }, 0.05, 0.075 },
        { { Direction::up, 2 }, 0.2, 0.3 },
        { { Direction::up, 4 }, 0.1, 0.15 },
        { { Direction::up, 8 }, 0.05, 0.075 },
    };
    constexpr double amplitude = 0.5;
    constexpr int settle = 8000;   // samples at the higher rate
    constexpr int window = 10000;  // a whole number of cycles of every component

    for (const auto& c : cases)
    {
        const int d = c.setting.factor;

        if (c.setting.direction == Direction::down)
        {
            for (const double f : { c.pass, c.stop })
            {
                auto converter = makeConverter (c.setting);
                const auto y = convert (*converter, sine (settle + window, f, amplitude), 1000);
                const double gain = rms (y, static_cast<size_t> (settle / d), static_cast<size_t> (settle / d + window / d)) / (amplitude / std::sqrt (2.0));

                if (f == c.pass)
                    EXPECT_NEAR (decibels (gain), 0.0, 0.1) << describe (c.setting) << " at " << f;
                else
                    EXPECT_LT (decibels (gain), -80.0) << describe (c.setting) << " at " << f;
            }
        }
        else
        {
            // A sine at the lower rate comes out at `pass` with its image at
            // `stop`; both are corrected for the response of the hold (by 2
            // and 4).
            auto converter = makeConverter (c.setting);
            const auto y = convert (*converter, sine ((settle + window) / d, c.pass * d, amplitude), 250);

            const double passGain = amplitudeAt (y, settle, window, c.pass) / (amplitude * upGainBeforeFilter (c.pass, d));
            const double imageGain = amplitudeAt (y, settle, window, c.stop) / (amplitude * upGainBeforeFilter (c.stop, d));
            EXPECT_NEAR (decibels (passGain), 0.0, 0.1) << describe (c.setting);
            EXPECT_LT (decibels (imageGain), -80.0) << describe (c.setting);
        }
    }
}

TEST (RateConverter, CountsAndStreamPositions)
{
    // Down by 2 of 7, then 6 samples: stream positions 0, 2, 4, 6, then 8, 10, 12.
    {
        auto converter = makeConverter ({ Direction::down, 2 });
        const auto input = noise (13, 3u);
        const auto filtered = filteredInOneCall (input, 2);

        EXPECT_EQ (convert (*converter, input, { 7, 6 }),
                   (std::vector<float> { filtered[0], filtered[2], filtered[4], filtered[6], filtered[8], filtered[10], filtered[12] }));
    }

    // Up by 4 in calls of 2 and 10: sample k is held at positions 4k ... 4k + 3,
    // whichever call they fall in.
    {
        auto converter = makeConverter ({ Direction::up, 4 });
        const std::vector<float> held { 0.5f, 0.5f, 0.5f, 0.5f, -1.0f, -1.0f, -1.0f, -1.0f, 0.25f, 0.25f, 0.25f, 0.25f };

        EXPECT_EQ (convert (*converter, { 0.5f, -1.0f, 0.25f }, { 2, 10 }), filteredInOneCall (held, 4));
    }

    // Counts follow the phase: after 3 samples, the next 4 hold one multiple of 4 (position 4).
    auto converter = makeConverter ({ Direction::down, 4 });
    EXPECT_EQ (converter->lowRateCountFor (0), 0);
    EXPECT_EQ (converter->lowRateCountFor (1), 1);
    EXPECT_EQ (converter->lowRateCountFor (5), 2);
    std::vector<float> scratch (8);
    EXPECT_EQ (converter->process (scratch.data(), scratch.data() + 4, 3), 1);
    EXPECT_EQ (converter->lowRateCountFor (1), 0);
    EXPECT_EQ (converter->lowRateCountFor (2), 1);
    EXPECT_EQ (converter->process (scratch.data(), scratch.data() + 4, 0), 0);
}

// The stream gives the same samples however it is cut into calls, in both
// directions; a down and an up converter advanced together stay paired.
TEST (RateConverter, AnySplitGivesTheSameStream)
{
    const auto input = noise (4000, 11u);
    const std::vector<int> splits = { 1, 7, 64, 333, 1, 2, 3, 500, 90, 0, 799 };

    for (const auto& setting : allSettings)
    {
        auto whole = makeConverter (setting);
        auto pieces = makeConverter (setting);
        const auto expected = convert (*whole, input, static_cast<int> (input.size()) * setting.factor);
        EXPECT_EQ (convert (*pieces, input, splits), expected) << describe (setting);

        // reset() clears the filter and the phase: the used converter then matches a fresh one.
        pieces->reset();
        EXPECT_EQ (convert (*pieces, input, 100), expected) << describe (setting);
    }

    for (int factor : { 2, 4, 8 })
    {
        RateConverter down, up;
        down.init (Direction::down, factor);
        up.init (Direction::up, factor);
        auto samples = noise (3000, 2u);
        std::vector<float> low (3000);
        size_t start = 0, call = 0;

        while (start < samples.size())
        {
            const int n = std::min (splits[call++ % splits.size()], static_cast<int> (samples.size() - start));
            const int produced = down.process (samples.data() + start, low.data(), n);
            EXPECT_EQ (up.process (samples.data() + start, low.data(), n), produced);
            start += static_cast<size_t> (n);
        }
    }
}

// Two channels converted side by side give what each converter gives alone,
// cut into any calls, in both directions.
TEST (RateConverter, PairedChannelsGiveWhatEachGivesAlone)
{
    const std::vector<float> inputs[] = { noise (1500, 12u), noise (1500, 13u) };
    const std::vector<int> splits = { 1, 7, 64, 333, 0, 2, 3, 500 };

    for (const auto& setting : allSettings)
    {
        RateConverter paired[2];
        std::vector<float> outputs[2], low[2], high[2];
        const int total = static_cast<int> (inputs[0].size()) * (setting.direction == Direction::up ? setting.factor : 1);

        for (int c = 0; c < 2; ++c)
        {
            paired[c].init (setting.direction, setting.factor);
            low[c] = inputs[c];
            low[c].push_back (0.0f);
            high[c].resize (static_cast<size_t> (total) + 1);
        }

        for (int start = 0, call = 0, lowPosition = 0; start < total;)
        {
            const int n = std::min (splits[static_cast<size_t> (call++) % splits.size()], total - start);
            float* highRate[2] {};
            float* lowRate[2] {};

            for (int c = 0; c < 2; ++c)
            {
                // Down reads (and filters) a copy of this call's input; up reads
                // the low-rate input from where the last call stopped.
                if (setting.direction == Direction::down)
                    std::copy_n (inputs[c].data() + start, n, high[c].data());
                highRate[c] = high[c].data();
                lowRate[c] = setting.direction == Direction::down ? low[c].data() : low[c].data() + lowPosition;
            }

            RateConverter* const converters[] = { &paired[0], &paired[1] };
            const int k = RateConverter::processChannels (converters, 2, highRate, lowRate, n);

            for (int c = 0; c < 2; ++c)
            {
                if (setting.direction == Direction::down)
                    outputs[c].insert (outputs[c].end(), lowRate[c], lowRate[c] + k);
                else
                    outputs[c].insert (outputs[c].end(), highRate[c], highRate[c] + n);
            }

            lowPosition += k;
            start += n;
        }

        for (int c = 0; c < 2; ++c)
        {
            auto alone = makeConverter (setting);
            EXPECT_EQ (outputs[c], convert (*alone, inputs[c], total)) << describe (setting) << ", channel " << c;
        }
    }
}

// skip() moves the phase as processing silence would, and factor 1 (or any
// factor without a filter) copies the samples through.
TEST (RateConverter, SkipAndPassThrough)
{
    for (const auto& setting : allSettings)
    {
        auto skipped = makeConverter (setting);
        auto processed = makeConverter (setting);
        skipped->skip (5);
        std::vector<float> zeros (8), low (8);
        processed->process (zeros.data(), low.data(), 5);
        EXPECT_TRUE (processed->isSilent());

        const auto input = noise (400, 4u);
        EXPECT_EQ (convert (*skipped, input, 37), convert (*processed, input, 37)) << describe (setting);
    }

    for (int factor : { 1, 3 })
    {
        auto passThrough = makeConverter ({ Direction::down, factor });
        EXPECT_EQ (passThrough->getFactor(), 1);
        const auto samples = noise (100, 9u);
        EXPECT_EQ (convert (*passThrough, samples, 33), samples);
    }
}
