#include "engine/ConvolutionStage.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/ImpulseDecimator.h"
#include "engine/ImpulseNames.h"
#include "engine/RateFactors.h"

namespace emberhollow
{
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

// The RMS of the loudest stretch of burstSeconds of the response, the mean of
// its channels, as a response at the set rate. A response at a processing
// rate f times lower holds f times the set rate's values at a sample (so it
// passes the same level): its energy over a time, divided by f, is the set
// rate's.
float burstLevelOf (const PreparedImpulse& impulse) noexcept
{
    const auto& first = impulse.samples;
    const auto& second = impulse.secondChannel.size() == first.size() ? impulse.secondChannel : first;
    const auto window = std::max<size_t> (1, static_cast<size_t> (ConvolutionStage::burstSeconds * impulse.setRate / impulse.factor));
    auto power = [&] (size_t i) { return 0.5 * (static_cast<double> (first[i]) * first[i] + static_cast<double> (second[i]) * second[i]); };

    double sum = 0.0, loudest = 0.0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        sum += power (i) - (i >= window ? power (i - window) : 0.0);
        loudest = std::max (loudest, sum);
    }

    return static_cast<float> (std::sqrt (loudest / (impulse.factor * ConvolutionStage::burstSeconds * impulse.setRate)));
}
} // namespace

bool ConvolutionStage::Settings::isValid() const noexcept
{
    return setRate >= static_cast<int> (lowestHostRate) && setRate <= highestSetRate && quality >= 1 && quality <= 3
        && (file != nullptr || (type >= 1 && type <= impulseResponseCount)) && length > 0.0f && length <= 1.0f && channels >= 1 && channels <= maxChannels && maximumBlockSize >= 1;
}

bool ConvolutionStage::Settings::operator== (const Settings& other) const noexcept
{
    return setRate == other.setRate && quality == other.quality && type == other.type && file == other.file
        && length == other.length && channels == other.channels && maximumBlockSize == other.maximumBlockSize;
}

ConvolutionStage::HeldResponse ConvolutionStage::Settings::response() const
{
    HeldResponse held;
    if (file != nullptr)
    {
        held.response = file->at (setRate);
    }
    else
    {
        held.builtIn.emplace (BuiltInResponse::at (setRate, type));
        held.response = held.builtIn->get();
    }
    // Moving the holder moves its samples' buffer along with it: the pointers stay good.
    return held;
}

StoredResponse ConvolutionStage::Settings::lengths() const noexcept
{
    return file != nullptr ? file->lengthsAt (setRate) : BuiltInResponse::lengthsAt (setRate, type);
}

ConvolutionStage::BuildResult ConvolutionStage::build (const Settings& settings, unsigned requestNumber) noexcept
{
    if (! settings.isValid())
        return { nullptr, EngineFailure::badArgument };

    try
    {
        std::unique_ptr<ConvolutionStage> stage (new ConvolutionStage (settings, requestNumber));

        if (const auto planned = stage->plan(); ! planned)
            return { nullptr, planned };

        return { std::move (stage), {} };
    }
    catch (const std::bad_alloc&)
    {
        return { nullptr, EngineFailure::outOfMemory };
    }
}

ConvolutionStage::ConvolutionStage (const Settings& s, unsigned request)
    : settings (s), requestNumber (request), factor (qualityFactorFor (s.quality, s.setRate))
{
}

EngineResult ConvolutionStage::plan()
{
    const auto held = settings.response();
    const auto impulse = prepareImpulse (held.response, settings.setRate, settings.quality, settings.length, settings.channels);
    impulseLength = static_cast<int> (impulse.samples.size());
    burstLevel = burstLevelOf (impulse);

    const int maximumCall = settings.maximumBlockSize / factor + 1;
    for (auto& buffer : lowRate)
        buffer.assign (static_cast<size_t> (maximumCall), 0.0f);
    // Layouts are planned for calls no longer than plannedCallSamples.
    const int expectedCall = std::min (maximumCall, plannedCallSamples);

    for (int c = 0; c < settings.channels; ++c)
    {
        auto channel = std::make_unique<Channel>();
        channel->down.init (RateConverter::Direction::down, factor);
        channel->up.init (RateConverter::Direction::up, factor);

        // A second channel shares the first one's response spectra, unless
        // the response has one of its own.
        const auto& samples = c == 0 ? impulse.samples : impulse.secondChannel;
        // The second channel's transforms fall in other calls than the first's.
        channel->convolver.setEarlyStages (c == 1);
        channelsShareResponse = c > 0 && samples.empty();
        const auto prepared = channelsShareResponse ? channel->convolver.prepareSharing (channels[0]->convolver, expectedCall)
                                                    : channel->convolver.prepare (samples.data(), impulseLength, expectedCall);
        if (! prepared)
            return prepared;

        channels[static_cast<size_t> (c)] = std::move (channel);
    }

    return {};
}

void ConvolutionStage::process (float* const* samples, int numChannels, int count) noexcept
{
    // The channels that can run, gathered: a channel the stage was not built
    // for, or whose engine could not be planned, gives silence.
    RateConverter* down[maxChannels] {};
    RateConverter* up[maxChannels] {};
    StreamingConvolver* convolver[maxChannels] {};
    float* setRate[maxChannels] {};
    float* lowRateSamples[maxChannels] {};
    int ready = 0;

    for (int k = 0; k < std::clamp (numChannels, 0, maxChannels); ++k)
    {
        Channel* c = channels[static_cast<size_t> (k)].get();

        if (c == nullptr || ! c->convolver.isReady())
        {
            std::fill_n (samples[k], std::max (count, 0), 0.0f);
            continue;
        }

        down[ready] = &c->down;
        up[ready] = &c->up;
        convolver[ready] = &c->convolver;
        setRate[ready] = samples[k];
        // At the full rate the converters pass through, and the engine works in place.
        lowRateSamples[ready] = factor == 1 ? samples[k] : lowRate[static_cast<size_t> (k)].data();
        ++ready;
    }

    const int low = RateConverter::processChannels (down, ready, setRate, lowRateSamples, count);
    for (int k = 0; k < ready; ++k)
        convolver[k]->process (lowRateSamples[k], lowRateSamples[k], low);
    RateConverter::processChannels (up, ready, setRate, lowRateSamples, count);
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
        return c == nullptr || (c->down.isSilent() && c->up.isSilent() && c->convolver.isSilent());
    });
}

int ConvolutionStage::getHistoryNeeded() const noexcept
{
    return impulseLength * factor + static_cast<int> (filterRingOutSeconds * settings.setRate);
}

double ConvolutionStage::responseSecondsFor (const Settings& s) noexcept
{
    const int f = qualityFactorFor (s.quality, s.setRate);
    const int delay = f > 1 ? ImpulseDecimator::orderFor (f) / 2 : 0;
    return static_cast<double> (keptImpulseLength (s.lengths(), s.setRate, s.length) + delay) / s.setRate + filterRingOutSeconds;
}

std::size_t ConvolutionStage::getMemoryBytes() const noexcept
{
    std::size_t bytes = sizeof (*this);
    for (const auto& buffer : lowRate)
        bytes += buffer.size() * sizeof (float);

    // A shared response is counted once.
    for (size_t k = 0; k < channels.size(); ++k)
        if (const auto& c = channels[k])
            bytes += sizeof (Channel) + c->convolver.getMemoryBytes() - (k > 0 && channelsShareResponse ? c->convolver.getResponseBytes() : 0);

    return bytes;
}
} // namespace emberhollow
