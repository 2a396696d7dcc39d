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

// Builds convolution stages on a worker thread of its own and hands them to the
// audio thread through a lock-free single slot.
//
//   any thread:   request()            ask for a stage of the current settings
//   audio thread: takeBuilt()          the newest finished stage, if any
//                 isCurrent (stage)    whether it answers a request still open
//                 retire (stage)       give back a stage to be freed here
//   other thread: waitUntilBuilt()     block until the newest request is built
//                 supersede()          count every request so far as answered
//
// The settings are read when a build starts, from the function given to the
// constructor, so a burst of requests builds at most one stage at a time and
// ends with the latest settings. request(), takeBuilt() and retire() never
// allocate, lock or wait: they are atomics and a semaphore post.
class ReverbLoader
{
public:
    using SettingsSource = std::function<ConvolutionStage::Settings()>;

    explicit ReverbLoader (SettingsSource source);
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

    // Counts every request made so far as answered (by a stage built
    // elsewhere, as prepareToPlay does) and drops a built stage nobody took.
    // Stages for those requests still on their way are then not current.
    void supersede() noexcept;

    // False for a stage answering a request that supersede() closed. Later
    // stages are current even when a newer request is on its way: a burst of
    // changes is heard as it goes, and settings that moved without a request
    // (within a dead band) do not hold a build back.
    bool isCurrent (const ConvolutionStage& stage) const noexcept { return stage.getRequestNumber() > answered.load(); }

    int getBuildCount() const noexcept { return buildCount.load(); }

    // A stage for these settings, or null when memory ran out. Any thread.
    static std::unique_ptr<ConvolutionStage> build (const ConvolutionStage::Settings& settings, unsigned requestNumber = 0) noexcept;

private:
    void run();
    void freeRetired() noexcept;

    SettingsSource source;
    std::atomic<ConvolutionStage*> ready { nullptr };
    std::array<std::atomic<ConvolutionStage*>, 4> retired {};
    std::atomic<unsigned> requested { 0 }, built { 0 }, answered { 0 };
    std::atomic<int> buildCount { 0 };
    std::atomic<bool> quit { false };
    sem_t wake;

    std::mutex builtMutex;
    std::condition_variable builtChanged;

    std::thread worker;
};
