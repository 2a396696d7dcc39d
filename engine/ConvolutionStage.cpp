#include "engine/ConvolutionStage.h"

#include <algorithm>

#include "engine/ImpulseDecimator.h"
#include "engine/RateFactors.h"

namespace
{
// Time the rate converters' recursive filters (quality and host-rate stages
// together) take to ring down after a response has ended.
constexpr double filterRingOutSeconds = 0.01;

// Call size the engines' layout is planned for. Hosts often announce far
// longer blocks than they send, and a layout for long calls makes short ones
// dear (each call ends with a transform of the first level), where one for
// 256 costs about the same on long calls: measured with the processor
// benchmark's steady and varying blocks.
constexpr int plannedCallSamples = 256;
} // namespace

bool ConvolutionStage::Settings::operator== (const Settings& other) const noexcept
{
    return setRate == other.setRate && quality == other.quality && type == other.type
        && length == other.length && channels == other.channels && maximumBlockSize == other.maximumBlockSize;
}

ConvolutionStage::ConvolutionStage (const Settings& s, unsigned request)
    : settings (s), requestNumber (request), factor (qualityFactorFor (s.quality))
{
    const auto impulse = prepareImpulse (settings.setRate, settings.quality, settings.type, settings.length);
    impulseLength = static_cast<int> (impulse.samples.size());

    const int maximumBlock = std::max (1, settings.maximumBlockSize);
    lowRate.assign (static_cast<size_t> (maximumBlock / factor + 1), 0.0f);

    for (int c = 0; c < std::clamp (settings.channels, 1, maxChannels); ++c)
    {
        auto channel = std::make_unique<Channel>();
        channel->down.init (RateConverter::Direction::down, factor);
        channel->up.init (RateConverter::Direction::up, factor);
        // A second channel shares the first one's response spectra.
        const int expectedCall = std::min (maximumBlock / factor + 1, plannedCallSamples);
        if (c == 0)
            channel->convolver.prepare (impulse.samples.data(), impulseLength, expectedCall);
        else
            channel->convolver.prepareSharing (channels[0]->convolver, expectedCall);

        channels[static_cast<size_t> (c)] = std::move (channel);
    }
}

void ConvolutionStage::process (int channel, float* samples, int count) noexcept
{
    Channel* c = channel >= 0 && channel < maxChannels ? channels[static_cast<size_t> (channel)].get() : nullptr;

    if (c == nullptr || ! c->convolver.isReady())
    {
        std::fill_n (samples, std::max (count, 0), 0.0f);
        return;
    }

    // At the full rate the converters pass through, and the engine works in place.
    float* lowRateSamples = factor == 1 ? samples : lowRate.data();
    const int low = c->down.process (samples, lowRateSamples, count);
    c->convolver.process (lowRateSamples, lowRateSamples, low);
    c->up.process (samples, lowRateSamples, count);
}

void ConvolutionStage::skip (int count) noexcept
{
    for (auto& c : channels)
    {
        if (c != nullptr)
        {
            c->down.skip (count);
            c->up.skip (count);
        }
    }
}

bool ConvolutionStage::isSilent() const noexcept
{
    return std::all_of (channels.begin(), channels.end(), [] (const std::unique_ptr<Channel>& c)
    {
        return c == nullptr || (c->down.isQuiet() && c->up.isQuiet() && c->convolver.isSilent());
    });
}

double ConvolutionStage::responseSecondsFor (const Settings& s) noexcept
{
    const int f = qualityFactorFor (s.quality);
    const int delay = f > 1 ? ImpulseDecimator::orderFor (f) / 2 : 0;
    return static_cast<double> (keptImpulseLength (s.setRate, s.type, s.length) + delay) / s.setRate + filterRingOutSeconds;
}

std::size_t ConvolutionStage::getMemoryBytes() const noexcept
{
    std::size_t bytes = sizeof (*this) + lowRate.size() * sizeof (float);

    // A second channel shares the first one's response: count that once.
    for (size_t k = 0; k < channels.size(); ++k)
        if (const auto& c = channels[k])
            bytes += sizeof (Channel) + c->convolver.getMemoryBytes() - (k > 0 ? c->convolver.getResponseBytes() : 0);

    return bytes;
}
