/*
 * Passes file reads to one background thread and publishes the outcome under a lock. load() leaves
 * the file in pending and wakes run(), which takes it out and calls finishLoad() with the lock
 * released. There, generation decides whether the result is still wanted, and stopReading asks a
 * stale read to end early. revision goes up as the visible state changes, so two views can be told
 * apart by one number.
 */
#include "plugin/ImpulseFileSlot.h"

#include "state/ImpulseFileReader.h"

using namespace emberhollow;

std::optional<ImpulseFileSlot::Loaded> ImpulseFileSlot::Loaded::from (EmbeddedImpulse embedded, juce::String* whyNot)
{
    auto response = embedded.toUserImpulse (whyNot);

    if (response == nullptr)
        return std::nullopt;

    return Loaded { std::move (embedded), std::move (response) };
}

ImpulseFileSlot::ImpulseFileSlot (std::function<void()> callback)
    : onFileLoaded (std::move (callback))
{
}

ImpulseFileSlot::~ImpulseFileSlot()
{
    shutDown();
}

void ImpulseFileSlot::shutDown()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // Set under the lock, so run() cannot miss it between testing its wait condition and going
        // to sleep.
        quit = true;
        stopReading.store (true);
    }
    wake.notify_all();

    // No load() starts the thread once quit is set (under the same lock).
    if (reader.joinable())
        reader.join();
}

void ImpulseFileSlot::load (const juce::File& file)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (quit)
            return;

        // Most instances never load a file: the thread starts with the first.
        if (! reader.joinable())
            reader = std::thread ([this] { run(); });

        // Only one file can wait: a second load() before the thread takes the first replaces it.
        pending = file;
        ++generation;
        // Meant for a read already running; run() clears the flag when it picks up this file.
        stopReading.store (true);
        message = "Loading " + file.getFileName() + "...";
        messageIsProblem = false;
        ++revision;
    }
    wake.notify_all();
}

bool ImpulseFileSlot::restore (std::optional<Loaded> restored, bool inUse)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard (lock);
        // Compares the response objects, not their samples, so an equal response in a new object
        // counts as a change. This has to happen before `loaded` is overwritten below.
        const auto* before = fileInUse.load() && loaded.has_value() ? loaded->response.get() : nullptr;
        const auto* after = inUse && restored.has_value() ? restored->response.get() : nullptr;
        changed = before != after;
        pending.reset();
        // A load that is past its read finds the new number in finishLoad() and drops its result.
        ++generation;
        stopReading.store (true);
        fileInUse.store (inUse && restored.has_value());
        loaded = std::move (restored);
        message.clear();
        messageIsProblem = false;
        ++revision;
    }
    // Clearing pending may be what waitUntilIdle() needs; it checks busy again itself.
    idle.notify_all();
    return changed;
}

bool ImpulseFileSlot::remove()
{
    std::lock_guard<std::mutex> guard (lock);
    loaded.reset();
    message.clear();
    messageIsProblem = false;
    ++revision;
    return fileInUse.exchange (false);
}

bool ImpulseFileSlot::useFile()
{
    std::lock_guard<std::mutex> guard (lock);

    if (! loaded.has_value() || fileInUse.load())
        return false;

    fileInUse.store (true);
    ++revision;
    return true;
}

bool ImpulseFileSlot::useBuiltIn() noexcept
{
    // With exchange, only one of several simultaneous callers sees true, so a switch is reported
    // once without taking the lock.
    if (! fileInUse.exchange (false))
        return false;

    ++revision;
    return true;
}

std::shared_ptr<const UserImpulse> ImpulseFileSlot::responseInUse() const
{
    std::lock_guard<std::mutex> guard (lock);
    // The shared pointer keeps the response alive for the caller even if remove() or a newer load
    // replaces it here.
    return fileInUse.load() && loaded.has_value() ? loaded->response : nullptr;
}

std::optional<EmbeddedImpulse> ImpulseFileSlot::embedded() const
{
    std::lock_guard<std::mutex> guard (lock);
    return loaded.has_value() ? std::optional<EmbeddedImpulse> (loaded->embedded) : std::nullopt;
}

ImpulseFileSlot::View ImpulseFileSlot::getView() const
{
    std::lock_guard<std::mutex> guard (lock);
    View view;
    view.revision = revision.load();

    if (loaded.has_value())
    {
        view.fileName = loaded->embedded.name;
        view.fileSeconds = loaded->response->getFileSeconds();
        view.usedSeconds = loaded->response->getUsedSeconds();
    }

    view.fileInUse = fileInUse.load();
    // pending covers the time before the thread wakes, busy the read itself.
    view.loading = busy || pending.has_value();
    view.message = message;
    view.messageIsProblem = messageIsProblem;
    return view;
}

void ImpulseFileSlot::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard (lock);
    idle.wait (guard, [this] { return quit || (! busy && ! pending.has_value()); });
}

void ImpulseFileSlot::setMessage (const juce::String& text, bool problem)
{
    // The caller must already hold the lock; std::mutex cannot be locked twice by one thread.
    message = text;
    messageIsProblem = problem;
    ++revision;
}

void ImpulseFileSlot::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        wake.wait (guard, [this] { return quit || pending.has_value(); });

        if (quit)
            break;

        const auto file = *pending;
        // Taken under the same lock as the file, so the pair matches. If this read starts at 4 and
        // another load() makes it 5, the result for 4 is dropped.
        const unsigned loadGeneration = generation;
        pending.reset();
        busy = true;
        // Cleared before unlocking: a load(), restore() or shutDown() that comes later sets it
        // again for this read, and that request is not wiped out.
        stopReading.store (false);

        guard.unlock();
        finishLoad (file, loadGeneration);
        guard.lock();

        busy = false;
        ++revision; // the view's loading flag changed
        // With another file waiting the loop goes straight on, so waiters are woken after the last
        // one.
        if (! pending.has_value())
            idle.notify_all();
    }

    busy = false;
    idle.notify_all();
}

// Reads outside the lock; the outcome counts only if no newer load or restore
// came meanwhile.
void ImpulseFileSlot::finishLoad (const juce::File& file, unsigned loadGeneration)
{
    auto result = ImpulseFileReader::read (file, &stopReading);
    std::optional<Loaded> ready;
    juce::String problem = result.problem;

    if (result.impulse.has_value())
    {
        juce::String whyNot;
        ready = Loaded::from (std::move (*result.impulse), &whyNot);
        if (! ready.has_value())
            problem = file.getFileName() + " " + whyNot;
    }

    {
        std::lock_guard<std::mutex> guard (lock);

        // Even the message is left alone, since the newer call has already set or cleared it.
        if (generation != loadGeneration)
            return;

        if (! ready.has_value())
        {
            setMessage (problem, true);
            return;
        }

        const auto response = ready->response;
        loaded = std::move (ready);
        fileInUse.store (true);

        auto text = "Loaded " + loaded->embedded.name;
        // A file of 12.3 s of which 8 s are used adds "uses the first 8.0 s of 12.3 s"; a file
        // used whole adds nothing.
        if (response->getFileSeconds() > response->getUsedSeconds())
            text << ": uses the first " << juce::String (response->getUsedSeconds(), 1) << " s of " << juce::String (response->getFileSeconds(), 1) << " s";
        setMessage (text, false);
    }

    // Runs after the lock is released, so the callback can call methods such as responseInUse()
    // without deadlock.
    onFileLoaded();
}
