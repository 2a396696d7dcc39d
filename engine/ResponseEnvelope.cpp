/*
 * Filters one prepared copy of the response in place, in the order the wet path does, then sums
 * its squared samples into time steps three times: as it is, low-passed and high-passed. All three
 * sums share one delay, one total length and one reference level, so the curves line up in time
 * and compare in level. An empty response, stored or prepared, returns early with empty curves and
 * zero seconds.
 */
#include "engine/ResponseEnvelope.h"

#include <algorithm>
#include <cmath>

#include "engine/ImpulsePreparation.h"
#include "engine/LowCutFilter.h"

namespace emberhollow
{
namespace
{
constexpr double lowBandHz = 300.0, highBandHz = 2500.0;

// Two one-pole low-passes in a row: enough of a split for a picture.
std::vector<float> lowPassed (std::vector<float> x, double hz, int rate)
{
    // The share of the old output kept per sample: 300 Hz at 48 kHz gives about 0.96, so each new
    // sample moves y by about 4 %.
    const auto a = static_cast<float> (std::exp (-2.0 * 3.141592653589793 * hz / rate));
    for (int pass = 0; pass < 2; ++pass)
    {
        float y = 0.0f;
        for (auto& v : x)
            v = y = v + a * (y - v);
    }
    return x;
}

// What the low-pass removes: the input minus its low-passed copy, so x itself stays untouched.
std::vector<float> highPassed (const std::vector<float>& x, double hz, int rate)
{
    auto low = lowPassed (x, hz, rate);
    for (size_t i = 0; i < x.size(); ++i)
        low[i] = x[i] - low[i];
    return low;
}

// Energy per step, the pre-delay's steps silent.
std::vector<double> energyPerStep (const std::vector<float>& x, int delaySamples, int total)
{
    std::vector<double> energy (ResponseEnvelope::points, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto at = static_cast<long long> (i) + delaySamples;
        // With 4800 delay samples in a total of 48000, the first sample lands in step 12 and steps
        // 0 to 11 stay zero.
        const auto step = std::min<long long> (ResponseEnvelope::points - 1, at * ResponseEnvelope::points / std::max (total, 1));
        energy[static_cast<size_t> (step)] += static_cast<double> (x[i]) * x[i];
    }
    return energy;
}

// Energy ratios, hence 10 times the logarithm: a hundredth of the reference reads -20 dB. The
// small addend keeps a zero step finite at -120 dB, which the floor then raises.
std::vector<float> decibels (const std::vector<double>& energy, double reference)
{
    std::vector<float> db (energy.size());
    for (size_t k = 0; k < energy.size(); ++k)
        db[k] = std::max (ResponseEnvelope::floorDb, static_cast<float> (10.0 * std::log10 (energy[k] / reference + 1.0e-12)));
    return db;
}
} // namespace

ResponseEnvelope ResponseEnvelope::of (const ConvolutionStage::Settings& settings, const Path& path)
{
    ResponseEnvelope envelope;
    const auto held = settings.response();
    const auto& stored = held.response;
    if (stored.channelCount == 0 || stored.length == 0)
        return envelope;

    const auto prepared = prepareImpulse (stored, settings.setRate, settings.quality, settings.length, 1);
    const int rate = prepared.setRate / std::max (prepared.factor, 1);
    auto response = prepared.samples;
    if (response.empty())
        return envelope;

    ToneStage tone;
    tone.prepare (rate, path.tone, path.lowPassHz, path.highPassHz);
    tone.process (response.data(), static_cast<int> (response.size()));

    if (path.lowCutHz > 0.0f)
    {
        LowCutFilter lowCut;
        lowCut.prepare (rate, path.lowCutHz);
        lowCut.process (response.data(), static_cast<int> (response.size()));
    }

    // A NaN would pass through the clamp and reach lround, so non-finite delays count as none.
    const double preDelay = std::isfinite (path.preDelaySeconds) ? std::clamp (path.preDelaySeconds, 0.0, 1.0) : 0.0;
    const int delaySamples = static_cast<int> (std::lround (preDelay * rate));
    const int total = delaySamples + static_cast<int> (response.size());
    envelope.seconds = static_cast<double> (total) / rate;

    const auto whole = energyPerStep (response, delaySamples, total);
    // The lower bound keeps an all-zero response from dividing by zero.
    const auto reference = std::max (*std::max_element (whole.begin(), whole.end()), 1.0e-30);
    envelope.wholeDb = decibels (whole, reference);
    envelope.lowDb = decibels (energyPerStep (lowPassed (response, lowBandHz, rate), delaySamples, total), reference);
    envelope.highDb = decibels (energyPerStep (highPassed (response, highBandHz, rate), delaySamples, total), reference);
    return envelope;
}
} // namespace emberhollow
