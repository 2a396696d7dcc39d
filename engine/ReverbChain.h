#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ChangeFade.h"
#include "engine/ConvolutionStage.h"
#include "engine/CrashBurst.h"
#include "engine/DwellDrive.h"
#include "engine/InputHistory.h"
#include "engine/LowCutFilter.h"
#include "engine/PreDelayLine.h"
#include "engine/RateConverter.h"
#include "engine/ToneStage.h"

namespace emberhollow
{
// The wet path of one or two channels at any host block size:
//
//   host rate --down by F--> set rate --dwell--pre-delay--+crash--[convolution stage]--> tone --low cut--up by F--> host rate
//
// The player's controls run at the set rate, whatever the host rate and the
// quality: the saturation's anti-aliasing and the filters are designed there,
// and the pre-delay is exact there in whole samples.
//
// where the set rate is that of the impulse-response set (44.1 or 48 kHz) and
// F is 1, 2 or 4. Every stage keeps its state and decimation phase from call to
// call, so the wet signal of a stream does not depend on how the stream is cut
// into calls, and nothing but the filters delays it.
//
// The convolution stage is built elsewhere (it allocates) and installed here
// on the audio thread; the stage it replaces fades out over changeFadeSeconds
// while the new one starts, and is then handed back through
// takeFinishedStage() to be freed off the audio thread (Reverb does the
// hand-over). Before any stage is installed the set-rate signal passes
// unconvolved.
//
// The stages' input is kept in an InputHistory, so a new stage can be primed
// with it on the worker (StagePriming). A primed stage that is a little behind
// the stream when it is installed waits while the chain feeds it what it
// missed, from the history, at most as many samples again as a call brings
// (and 64 more) per call, so no call costs more than about twice its share
// (offline, all of it in one call: setCatchUp); once it has caught up it takes
// over and the old stage fades out.
//
// Threads: prepare() allocates and must not overlap process(); getHistory()
// may be read from any thread (see InputHistory); everything else is for the
// audio thread and never allocates, locks or waits.
class ReverbChain
{
public:
    static constexpr int maxChannels = ConvolutionStage::maxChannels;
    // Longest stretch run in one go; longer calls are split.
    static constexpr int maxChunkSamples = 8192;

    // Sets up for a host rate and the most samples per call the host announced.
    // Drops every stage. At a rate the chain does not support, process() writes silence.
    void prepare (double hostRate, int maximumBlockSize);

    bool isSupportedRate() const noexcept { return supported; }
    int getImpulseSetRate() const noexcept { return setRate; }
    // The most set-rate samples one chunk holds: what a stage must accept per call.
    int getMaximumSetRateBlock() const noexcept { return chunkSize / hostFactor + 1; }

    // Installs a stage built for this chain's set rate. Returns false (and
    // leaves the stage with the caller) while two earlier stages are still
    // fading out.
    bool install (std::unique_ptr<ConvolutionStage>& stage) noexcept;
    // A stage that has faded out, to be freed elsewhere; null if none.
    std::unique_ptr<ConvolutionStage> takeFinishedStage() noexcept;
    const ConvolutionStage* getStage() const noexcept { return current.get(); }
    // A primed stage installed but still catching up; null if none.
    const ConvolutionStage* getPendingStage() const noexcept { return pending.get(); }
    const InputHistory& getHistory() const noexcept { return history; }
    bool isFading() const noexcept;

    // How a new tone setting is reached.
    enum class ToneChange { glide, jump };

    // The tone to move to (over changeFadeSeconds), or to take at once (after prepare).
    void setTone (ToneStage::Selection selection, int lowPassHz, int highPassHz, ToneChange change = ToneChange::glide) noexcept;

    // The player's controls; at their neutral values (the defaults) each is out
    // of the path and the wet signal is what it is without them.
    struct Controls
    {
        float dwell = 0.0f;            // 0..1
        double preDelaySeconds = 0.0;  // 0..PreDelayLine::maxSeconds
        float lowCutHz = 0.0f;         // 0: off, else LowCutFilter::minimumHz..maximumHz
    };

    // The controls to move to (each smoothly), or to take at once (after prepare).
    void setControls (const Controls& controls, ToneChange change = ToneChange::glide) noexcept;

    // Restarts the crashes' generator at seed (see CrashBurst); after prepare().
    void seedCrashes (std::uint32_t seed) noexcept;

    // Kicks the tank at host sample `offset` of the next process() or skip()
    // call, with strength 0..1. Heard from the sample of the set rate the
    // host sample falls on, or the next one, so any cutting of the stream
    // gives the same crash.
    void kick (int offset, float strength) noexcept;

    // How a primed stage that is behind the stream when it is installed is
    // fed what it missed: in slices, so no call costs more than about twice
    // its share (the default, for a live stream), or all in the next call
    // (offline, where nothing waits on the call).
    enum class CatchUp { inSlices, atOnce };
    void setCatchUp (CatchUp mode) noexcept { catchUpMode = mode; }

    // wet[c] receives the wet signal of input[c] (they may be the same buffers),
    // numSamples of each, for numChannels (1 or 2) channels.
    void process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept;

    // Moves the stream on by numSamples without running anything: the wet path
    // is frozen where it is (the dry/wet mix is at dry). A stage still
    // catching up takes over at once.
    void skip (int numSamples) noexcept;

    // Heap bytes of the chain's buffers and the stages it holds.
    std::size_t getMemoryBytes() const noexcept;

    // Samples for which the whole path was skipped because input and state were silent.
    long long getSilentSamplesSkipped() const noexcept { return silentSamplesSkipped; }

private:
    struct Fading
    {
        std::unique_ptr<ConvolutionStage> stage;
        int position = 0; // set-rate samples into the fade
    };

    struct Channel
    {
        RateConverter down, up;
        ToneStage tone;
        DwellDrive dwell;
        PreDelayLine preDelay;
        LowCutFilter lowCut;
        std::vector<float> hostRate, setRate, fadeScratch;
    };

    void processChunk (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept;
    // The stage takes over now; the running one (if any) starts fading.
    void takeOver (std::unique_ptr<ConvolutionStage>& stage) noexcept;
    // Feeds the pending stage what it missed before the chunk of `count`
    // samples just written to the history, and lets it take over once it has
    // caught up.
    void catchUpPending (int numChannels, int count) noexcept;
    // Runs one converter of each channel (both channels side by side).
    void convert (RateConverter Channel::*converter, float* const* highRate, float* const* lowRate, int numChannels, int numSamples) noexcept;
    void addFadingStages (float* const* samples, int numChannels, int count) noexcept;
    void advanceFades (int count) noexcept;
    bool isSilent (int numChannels) const noexcept;
    // Passes a pending kick that falls within the next numSamples host samples on to the crash.
    void placeKick (int numSamples) noexcept;
    void driveTank (float* const* samples, int numChannels, int count) noexcept;
    void skipChunk (int numSamples) noexcept;

    bool supported = false;
    int setRate = 44100;
    int hostFactor = 1;
    int chunkSize = 0;
    int fadeSamples = 882;
    CatchUp catchUpMode = CatchUp::inSlices;
    std::array<Channel, maxChannels> channels;
    InputHistory history;
    std::unique_ptr<ConvolutionStage> current, pending;
    long long pendingPosition = 0; // the history position of the next sample the pending stage needs
    std::array<std::vector<float>, maxChannels> catchUp;
    std::array<Fading, 2> fading;
    std::array<std::unique_ptr<ConvolutionStage>, 2> finished;
    CrashBurst crash;
    int kickOffset = -1; // host samples from the next call's start to a kick not yet placed
    float kickStrength = 0.0f;
    long long silentSamplesSkipped = 0;
};
} // namespace emberhollow
