#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/ConvolutionStage.h"
#include "engine/DryWetMix.h"
#include "engine/EngineResult.h"
#include "engine/ReverbChain.h"
#include "engine/ReverbLoader.h"

namespace emberhollow
{
// The reverb of one plug-in instance: the wet path (ReverbChain), the worker
// that builds its convolution stages (ReverbLoader), the hand-over of each new
// stage to the chain and of each old one back to the worker, the rule that
// decides which built stage is worth installing, and the dry/wet mix.
//
// Threading:
// - prepare() allocates, and builds the first stage itself so that the first
//   block already has the reverb. Call it while process() is not running, as a
//   host calls prepareToPlay.
// - requestResponse() and setToneCutoff() may be called on any thread, two at
//   once included (the editor and host automation on the audio thread): they
//   store atomics and wake the worker, and never allocate, lock or wait.
// - process() belongs to the audio thread. It never allocates, frees, locks or
//   waits; every stage it lets go of goes back to the worker to be freed there.
//   The one exception is asked for by the caller: with Block::offline a call
//   waits for a build still pending, and a stage that was primed while the
//   stream ran live catches up in that call rather than in slices, so that an
//   offline render hears every change from the next block on (after the fades
//   of earlier changes).
// - getStatus() reads what process() writes: call it on the audio thread
//   between blocks, or while it is not processing. getTailSeconds() asks the
//   response source as well: call it on any thread but the audio thread (hosts
//   ask for the tail from their main thread).
// The worker primes every stage it builds with the input the chain kept
// (StagePriming), so a change of response is heard with the tail the new one
// would have had; the chain catches it up and fades to it (ReverbChain).
// The worker reads the response to build through the ResponseSource given to
// the constructor, on its own thread, when a build starts; prepare() and
// getTailSeconds() read it on theirs. The audio thread never calls it, so the
// source may lock (to hand over the user's response).
class Reverb
{
public:
    static constexpr int maxChannels = ReverbChain::maxChannels;

    // The three settings that decide the impulse response.
    struct Response
    {
        int type = 1;         // 1..38
        int quality = 2;      // 1..3
        float length = 0.5f;  // 0.01..1
        std::shared_ptr<const UserImpulse> file; // the user's response instead of type, when set
    };
    using ResponseSource = std::function<Response()>;

    // A kick of the tank within one call to process().
    struct Crash
    {
        int offset = -1;        // the call's sample it starts on; outside the call: no crash
        float strength = 0.0f;  // 0..1 (a MIDI velocity, a click)
    };

    // What one call to process() is told besides the audio. The player's
    // controls and the crash are set by name; left alone they are neutral.
    struct Block
    {
        Block (ToneStage::Selection toneSelection = ToneStage::Selection::none, float mixAmount = 0.5f, bool isOffline = false) noexcept
            : tone (toneSelection), mix (mixAmount), offline (isOffline)
        {
        }

        ToneStage::Selection tone = ToneStage::Selection::none;
        float mix = 0.5f;
        bool offline = false;
        ReverbChain::Controls controls; // dwell, pre-delay, low cut
        Crash crash;
        // Where the crashes' random details start (read by prepare() only): the
        // same seed and triggers give the same crashes, in every render.
        std::uint32_t crashSeed = 0;
    };

    struct Status
    {
        bool installed = false;                     // a stage is in the chain
        ConvolutionStage::Settings settings;        // what that stage was built for
        int impulseLength = 0;                      // its response, at the processing rate
        int buildCount = 0;                         // stages the worker has built (prepare() builds its own)
        int failedBuilds = 0;                       // builds that failed, prepare()'s included
        EngineFailure lastFailure = EngineFailure::none; // why the last failed build failed
        int stagesAwaitingWorker = 0;               // stages let go of that the worker has not taken yet
        long long silentSamplesSkipped = 0;         // host samples the chain skipped as silent
        int lowPassCutoffHz = 0, highPassCutoffHz = 0; // the tone filters' cutoffs
        std::size_t memoryBytes = 0;                // this object with every buffer and stage it holds
    };

    explicit Reverb (ResponseSource source);

    Reverb (const Reverb&) = delete;
    Reverb& operator= (const Reverb&) = delete;

    // Sets up for a host rate, the most samples per call the host announced
    // (0 or less: a common size; longer calls are split) and 1 or 2 input and
    // output channels,
    // and builds a stage of the current response. A failed build leaves the
    // wet path unconvolved and is reported by getStatus().
    void prepare (double hostRate, int maximumBlockSize, int inputs, int outputs, const Block& start);

    // The response source has changed: build a stage of it. Before prepare()
    // there is nothing to build for, and prepare() builds what it finds.
    void requestResponse() noexcept;

    // The cutoff the tone law chose for one of the filters (lowPass or highPass).
    void setToneCutoff (ToneStage::Selection filter, int hz) noexcept;

    // channels holds max(ins, outs) host channels of numSamples each, the input
    // in the first ins; ins and outs are 1 or 2 (0 inputs: the outputs are
    // cleared). They receive the output: outputs beyond the inputs carry the
    // mix too (one input feeds both, or both channels of a stereo response),
    // or the mean of two (two inputs, one output). At an unsupported rate the audio passes unchanged.
    void process (float* const* channels, int ins, int outs, int numSamples, const Block& block) noexcept;

    // The settings a stage would be built with now.
    ConvolutionStage::Settings currentStageSettings() const;

    // Seconds from an input sample to the end of its reverb at the current
    // settings, the pre-delay last given included (0 at an unsupported rate);
    // before prepare(), at 48 kHz.
    double getTailSeconds() const;

    Status getStatus() const;

private:
    static constexpr int handBackPlaces = 6; // every stage process() can hold: current, two fading, two finished, waiting

    void collectStages (bool offline) noexcept;
    bool isWorthInstalling (const ConvolutionStage& stage) const noexcept;
    bool park (std::unique_ptr<ConvolutionStage>& stage) noexcept;
    bool hasFreePlace() const noexcept;
    void handBack() noexcept;
    void updateTone (ToneStage::Selection selection, ReverbChain::ToneChange change) noexcept;

    ResponseSource source;
    ReverbChain chain;

    // What the stages must be built for: set by prepare() and by process()
    // when the channel count changes, read by the worker.
    std::atomic<int> preparedSetRate { 44100 };
    std::atomic<int> preparedInputs { 2 };
    std::atomic<int> preparedOutputs { 2 };
    std::atomic<int> preparedSetRateBlock { 0 };
    std::atomic<bool> prepared { false };

    std::atomic<int> lowPassCutoffHz { 21100 };
    std::atomic<int> highPassCutoffHz { 10 };
    std::atomic<double> preDelaySeconds { 0.0 };

    // A built stage the chain could not take yet (two fades still running).
    std::unique_ptr<ConvolutionStage> waitingStage;
    // Stages on their way back to the worker while its own places are taken.
    std::array<std::unique_ptr<ConvolutionStage>, handBackPlaces> handingBack;

    std::vector<float> wet[maxChannels];
    DryWetMix mix;

    // Last: its worker reads the members above.
    ReverbLoader loader;
};
} // namespace emberhollow
