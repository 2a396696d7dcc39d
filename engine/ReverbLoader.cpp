/*
 * Runs a worker that sleeps on a semaphore and builds until the number of built requests matches
 * the number requested. Stages cross threads as raw pointers in atomic slots, and whoever swaps a
 * pointer out owns it. Requests, retired stages and the destructor post the same semaphore, so a
 * wake-up frees retired stages before it looks for work.
 */
#include "engine/ReverbLoader.h"

namespace emberhollow
{
ReverbLoader::ReverbLoader (SettingsSource settingsSource, Primer stagePrimer)
    : source (std::move (settingsSource)), primer (std::move (stagePrimer))
{
    sem_init (&wake, 0, 0);
    worker = std::thread ([this] { run(); });
}

ReverbLoader::~ReverbLoader()
{
    // Set before the post, so the woken worker sees it; the slots are emptied after the join, when
    // nothing can refill them from there.
    quit.store (true);
    sem_post (&wake);
    worker.join();

    delete ready.exchange (nullptr);
    freeRetired();
    sem_destroy (&wake);
}

void ReverbLoader::request() noexcept
{
    requested.fetch_add (1);
    sem_post (&wake);
}

std::unique_ptr<ConvolutionStage> ReverbLoader::takeBuilt() noexcept
{
    return std::unique_ptr<ConvolutionStage> (ready.exchange (nullptr));
}

void ReverbLoader::retire (std::unique_ptr<ConvolutionStage>& stage) noexcept
{
    if (stage == nullptr)
        return;

    for (auto& slot : retired)
    {
        ConvolutionStage* expected = nullptr;

        if (slot.compare_exchange_strong (expected, stage.get()))
        {
            // The slot owns the stage from the exchange on and the worker may free it at once;
            // release() lets go without touching it.
            stage.release();
            sem_post (&wake);
            return;
        }
    }
}

void ReverbLoader::waitUntilBuilt()
{
    std::unique_lock<std::mutex> lock (builtMutex);
    builtChanged.wait (lock, [this] { return ! isBehind() || quit.load(); });
}

std::unique_ptr<ConvolutionStage> ReverbLoader::buildHere (const ConvolutionStage::Settings& settings)
{
    answered.store (requested.load());
    delete ready.exchange (nullptr);
    return build (settings, 0);
}

void ReverbLoader::freeRetired() noexcept
{
    for (auto& slot : retired)
        delete slot.exchange (nullptr);
}

std::unique_ptr<ConvolutionStage> ReverbLoader::build (const ConvolutionStage::Settings& settings, unsigned requestNumber) noexcept
{
    auto result = ConvolutionStage::build (settings, requestNumber);

    if (! result.result)
    {
        lastFailure.store (result.result.failure);
        ++failedBuilds;
    }

    return std::move (result.stage);
}

void ReverbLoader::run()
{
    while (! quit.load())
    {
        while (sem_wait (&wake) != 0) {} // interrupted by a signal: wait again

        freeRetired();

        while (! quit.load() && isBehind())
        {
            // Read before source(), so a request arriving during the build keeps isBehind() true:
            // if 6 and 7 arrive while 5 builds, the next round takes 7.
            const unsigned generation = requested.load();
            // A failed build keeps whatever runs; a stage nobody took in the
            // meantime is out of date: replace it.
            if (auto stage = build (source(), generation))
            {
                if (primer)
                    primer (*stage);

                ++buildCount;
                delete ready.exchange (stage.release());
            }

            freeRetired();

            {
                // Without the mutex a waiter could find isBehind() true, miss the notify and then
                // sleep on.
                std::lock_guard<std::mutex> lock (builtMutex);
                built.store (generation);
            }
            builtChanged.notify_all();
        }
    }

    builtChanged.notify_all();
}
} // namespace emberhollow
