#include "engine/Reverb.h"

#include <algorithm>
#include <cmath>

#include "engine/StagePriming.h"

namespace emberhollow
{
namespace
{
// A host that announces no useful maximum call size is planned for this one;
// longer calls are split.
constexpr int fallbackBlockSize = 1024;

// The set rate the tail is reported at before prepare(): most hosts run at
// 48 kHz, and the tail differs between the two sets by a few samples only.
constexpr int setRateBeforePrepare = 48000;
} // namespace

Reverb::Reverb (ResponseSource responseSource)
    : source (std::move (responseSource)),
      loader ([this] { return currentStageSettings(); },
              [this] (ConvolutionStage& stage) { StagePriming::primeFromHistory (stage, chain.getHistory()); })
{
}

ConvolutionStage::Settings Reverb::currentStageSettings() const
{
    const auto response = source();
    ConvolutionStage::Settings s;
    s.setRate = preparedSetRate.load();
    s.quality = response.quality;
    s.type = response.type;
    s.file = response.file;
    s.length = response.length;
    s.maximumBlockSize = preparedSetRateBlock.load();
    // One input into two outputs runs both channels of a stereo response, each
    // fed the input, as a stereo input would be; a mono response runs once and
    // feeds both outputs.
    const int inputs = preparedInputs.load();
    s.channels = inputs == 1 && preparedOutputs.load() == 2 && s.lengths().channelCount == 2 ? 2 : inputs;
    return s;
}

void Reverb::prepare (double hostRate, int maximumBlockSize, int inputs, int outputs, const Block& start)
{
    chain.prepare (hostRate, maximumBlockSize > 0 ? maximumBlockSize : fallbackBlockSize);
    for (auto& w : wet)
        w.assign (static_cast<size_t> (ReverbChain::maxChunkSamples), 0.0f);

    preparedSetRate.store (chain.getImpulseSetRate());
    preparedInputs.store (std::clamp (inputs, 1, maxChannels));
    preparedOutputs.store (std::clamp (outputs, 1, maxChannels));
    preparedSetRateBlock.store (chain.getMaximumSetRateBlock());
    prepared.store (true);

    updateTone (start.tone, ReverbChain::ToneChange::jump);
    chain.setControls (start.controls, ReverbChain::ToneChange::jump);
    chain.seedCrashes (start.crashSeed);
    preDelaySeconds.store (start.controls.preDelaySeconds);
    mix.prepare (hostRate, start.mix);

    // Nothing runs on the audio thread now: what it held is freed here. This
    // build answers every request so far; one still running on the worker is
    // not installed when it arrives.
    waitingStage.reset();
    for (auto& stage : handingBack)
        stage.reset();

    auto stage = loader.buildHere (currentStageSettings());
    chain.install (stage);
}

void Reverb::requestResponse() noexcept
{
    if (preparedSetRateBlock.load() > 0)
        loader.request();
}

void Reverb::setToneCutoff (ToneStage::Selection filter, int hz) noexcept
{
    if (filter == ToneStage::Selection::lowPass)
        lowPassCutoffHz.store (hz);
    else if (filter == ToneStage::Selection::highPass)
        highPassCutoffHz.store (hz);
}

void Reverb::updateTone (ToneStage::Selection selection, ReverbChain::ToneChange change) noexcept
{
    chain.setTone (selection, lowPassCutoffHz.load(), highPassCutoffHz.load(), change);
}

void Reverb::process (float* const* channels, int ins, int outs, int numSamples, const Block& block) noexcept
{
    ins = std::clamp (ins, 0, maxChannels);
    outs = std::clamp (outs, 0, maxChannels);
    numSamples = std::max (numSamples, 0);

    for (int c = ins; c < outs; ++c)
        std::fill_n (channels[c], numSamples, 0.0f);

    collectStages (block.offline);

    if (numSamples == 0 || ins == 0 || outs == 0 || ! chain.isSupportedRate())
        return;

    // The layout changed without a new prepare(): build for it.
    if (ins != preparedInputs.load() || outs != preparedOutputs.load())
    {
        preparedInputs.store (ins);
        preparedOutputs.store (outs);
        loader.request();
    }

    // A stage built for two channels from one input (see currentStageSettings)
    // hears the input in both.
    if (const auto* stage = chain.getStage(); ins == 1 && outs == 2 && stage != nullptr && stage->getSettings().channels == 2)
    {
        std::copy_n (channels[0], numSamples, channels[1]);
        ins = 2;
    }

    updateTone (block.tone, ReverbChain::ToneChange::glide);
    chain.setControls (block.controls);
    chain.setCatchUp (block.offline ? ReverbChain::CatchUp::atOnce : ReverbChain::CatchUp::inSlices);
    if (preDelaySeconds.load (std::memory_order_relaxed) != block.controls.preDelaySeconds)
        preDelaySeconds.store (block.controls.preDelaySeconds);
    mix.setTarget (block.mix);

    if (block.crash.offset < numSamples)
        chain.kick (block.crash.offset, block.crash.strength);

    for (int offset = 0; offset < numSamples; offset += ReverbChain::maxChunkSamples)
    {
        const int count = std::min (ReverbChain::maxChunkSamples, numSamples - offset);
        float* out[maxChannels] = { channels[0] + offset, std::max (ins, outs) > 1 ? channels[1] + offset : nullptr };
        float* wetOut[maxChannels] = { wet[0].data(), wet[1].data() };

        // At mix 0 the wet path stands still and the dry signal passes as it
        // is; only a layout of fewer or more outputs than inputs still needs
        // the mix's copy or mean.
        if (mix.isDry())
        {
            chain.skip (count);

            if (ins == outs)
                continue;

            for (int c = 0; c < ins; ++c)
                std::fill_n (wetOut[c], count, 0.0f);
        }
        else
        {
            chain.process (out, wetOut, ins, count);
        }

        mix.apply (out, wetOut, ins, outs, count);
    }
}

void Reverb::collectStages (bool offline) noexcept
{
    // Offline, a change must be heard from the next block on: wait for its build.
    if (offline && loader.isBehind())
        loader.waitUntilBuilt();

    handBack();

    while (hasFreePlace())
    {
        auto finished = chain.takeFinishedStage();
        if (finished == nullptr || ! park (finished))
            break;
    }

    // A new stage is taken only when the one it displaces has a place to go.
    if (waitingStage == nullptr || hasFreePlace())
    {
        if (auto built = loader.takeBuilt())
        {
            park (waitingStage);
            waitingStage = std::move (built);
        }
    }

    handBack();

    if (waitingStage == nullptr)
        return;

    if (! isWorthInstalling (*waitingStage))
        park (waitingStage);
    else
        chain.install (waitingStage);

    handBack();
}

// A stage answering a request prepare() has since answered, one for another
// rate or block size, or a copy of the running one goes back unheard. A useful
// one waits (in the chain's install) while two earlier stages still fade out.
bool Reverb::isWorthInstalling (const ConvolutionStage& stage) const noexcept
{
    const auto& built = stage.getSettings();
    // A stage still catching up counts as the running one.
    const auto* running = chain.getPendingStage() != nullptr ? chain.getPendingStage() : chain.getStage();
    const bool fitsChain = built.setRate == chain.getImpulseSetRate() && built.maximumBlockSize == chain.getMaximumSetRateBlock();
    return loader.isCurrent (stage) && fitsChain && (running == nullptr || running->getSettings() != built);
}

bool Reverb::park (std::unique_ptr<ConvolutionStage>& stage) noexcept
{
    if (stage == nullptr)
        return true;

    for (auto& place : handingBack)
    {
        if (place == nullptr)
        {
            place = std::move (stage);
            return true;
        }
    }

    return false;
}

bool Reverb::hasFreePlace() const noexcept
{
    return std::any_of (handingBack.begin(), handingBack.end(), [] (const auto& place) { return place == nullptr; });
}

void Reverb::handBack() noexcept
{
    for (auto& place : handingBack)
        loader.retire (place);
}

// Hosts and validators ask for the tail before they prepare, and some keep
// that answer: it is the current settings' tail then too.
double Reverb::getTailSeconds() const
{
    auto settings = currentStageSettings();

    if (! prepared.load())
        settings.setRate = setRateBeforePrepare;
    else if (! chain.isSupportedRate())
        return 0.0;

    const double preDelay = preDelaySeconds.load();
    const double heardPreDelay = std::isfinite (preDelay) ? std::clamp (preDelay, 0.0, PreDelayLine::maxSeconds) : 0.0;
    return ConvolutionStage::responseSecondsFor (settings) + heardPreDelay;
}

Reverb::Status Reverb::getStatus() const
{
    Status status;
    status.buildCount = loader.getBuildCount();
    status.failedBuilds = loader.getFailedBuildCount();
    status.lastFailure = loader.getLastFailure();
    status.stagesAwaitingWorker = static_cast<int> (std::count_if (handingBack.begin(), handingBack.end(), [] (const auto& place) { return place != nullptr; }));
    status.silentSamplesSkipped = chain.getSilentSamplesSkipped();
    status.lowPassCutoffHz = lowPassCutoffHz.load();
    status.highPassCutoffHz = highPassCutoffHz.load();
    status.memoryBytes = sizeof (*this) + chain.getMemoryBytes();

    for (const auto& w : wet)
        status.memoryBytes += w.capacity() * sizeof (float);

    if (const auto* stage = chain.getStage())
    {
        status.installed = true;
        status.settings = stage->getSettings();
        status.impulseLength = stage->getImpulseLength();
    }

    return status;
}
} // namespace emberhollow
