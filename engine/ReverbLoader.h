#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <semaphore.h>

#include "engine/ConvolutionStage.h"
#include "engine/EngineResult.h"

namespace emberhollow
{
// Builds convolution stages on a worker thread of its own and hands them to the
// audio thread through a lock-free single slot; stages the audio thread is done
// with come back through a few more slots and are freed on the worker.
//
//   any thread:   request()            ask for a stage of the current settings
//   audio thread: takeBuilt()          the newest finished stage, if any
//                 isCurrent (stage)    whether it answers a request still open
//                 retire (stage)       give back a stage to be freed on the worker
//                 waitUntilBuilt()     only when rendering offline: block until
//                                      the newest request is built (or failed)
//   other thread: buildHere (settings) build on the calling thread and count
//                                      every request so far as answered
//
// The settings are read when a build starts, from the function given to the
// constructor, so a burst of requests builds at most one stage at a time and
// ends with the latest settings. request(), takeBuilt() and retire() never
// allocate, lock or wait: they are atomics and a semaphore post.
//
// A build that fails (ConvolutionStage::build) answers its request with no
// stage: the running reverb stays, and the failure is counted and kept for
// getLastFailure().
class ReverbLoader
{
public:
    using SettingsSource = std::function<ConvolutionStage::Settings()>;
    // Runs on the worker over every stage it built, before the stage is handed
    // over (the reverb primes it with the input heard so far).
    using Primer = std::function<void (ConvolutionStage&)>;

    explicit ReverbLoader (SettingsSource source, Primer primer = {});
    ~ReverbLoader();

    ReverbLoader (const ReverbLoader&) = delete;
    ReverbLoader& operator= (const ReverbLoader&) = delete;

    void request() noexcept;
    std::unique_ptr<ConvolutionStage> takeBuilt() noexcept;
    // Takes the stage when a hand-back place is free; otherwise leaves it with
    // the caller to try again later.
    void retire (std::unique_ptr<ConvolutionStage>& stage) noexcept;

    // True while a request has not been built yet.
    bool isBehind() const noexcept { return requested.load() != built.load(); }
    void waitUntilBuilt();

    // A stage for these settings built on the calling thread (null when the
    // build failed, which is recorded). Every request made so far counts as
    // answered by it and a built stage nobody took is dropped: stages for
    // those requests still on their way are then not current.
    std::unique_ptr<ConvolutionStage> buildHere (const ConvolutionStage::Settings& settings);

    // False for a stage answering a request that buildHere() closed. Later
    // stages are current even when a newer request is on its way: a burst of
    // changes is heard as it goes, and settings that moved without a request
    // (within a dead band) do not hold a build back.
    bool isCurrent (const ConvolutionStage& stage) const noexcept { return stage.getRequestNumber() > answered.load(); }

    int getBuildCount() const noexcept { return buildCount.load(); }
    int getFailedBuildCount() const noexcept { return failedBuilds.load(); }
    EngineFailure getLastFailure() const noexcept { return lastFailure.load(); }

private:
    void run();
    void freeRetired() noexcept;
    std::unique_ptr<ConvolutionStage> build (const ConvolutionStage::Settings& settings, unsigned requestNumber) noexcept;

    SettingsSource source;
    Primer primer;
    std::atomic<ConvolutionStage*> ready { nullptr };
    std::array<std::atomic<ConvolutionStage*>, 4> retired {};
    std::atomic<unsigned> requested { 0 }, built { 0 }, answered { 0 };
    std::atomic<int> buildCount { 0 }, failedBuilds { 0 };
    std::atomic<EngineFailure> lastFailure { EngineFailure::none };
    std::atomic<bool> quit { false };
    sem_t wake;

    std::mutex builtMutex;
    std::condition_variable builtChanged;

    std::thread worker;
};
} // namespace emberhollow
