#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "state/EmbeddedImpulse.h"

// The user's own impulse response of one plug-in instance: the file loaded (as
// the saved state keeps it), whether the reverb uses it instead of the built-in
// response that "type" names, the thread that reads new files (started by the
// first load), and what the editor shows about them.
//
// Threads:
// - load() may be called on any thread but the audio thread and returns at
//   once: the file is read and checked on this object's own thread (the
//   conversion to the reverb's rate waits for the stage's build, on its worker),
//   and a newer load() or restore() drops a load still running. When a load
//   succeeds, the file is in use and the callback given to the constructor runs
//   on that thread; a load that fails changes nothing but the message.
// - useBuiltIn() and isFileInUse() are atomics: any thread, the audio thread
//   included (host automation of "type").
// - Everything else takes a short lock, held only by these calls: any thread
//   but the audio thread.
class ImpulseFileSlot
{
public:
    // The file as the reverb holds it.
    struct Loaded
    {
        EmbeddedImpulse embedded;
        std::shared_ptr<const emberhollow::UserImpulse> response;

        // Decodes the embedded samples for the engine (nothing when that
        // fails, with why in whyNot when given: see toUserImpulse).
        static std::optional<Loaded> from (EmbeddedImpulse embedded, juce::String* whyNot = nullptr);
    };

    // What the editor shows.
    struct View
    {
        juce::String fileName;          // empty when no file is loaded
        bool fileInUse = false;
        bool loading = false;
        double fileSeconds = 0.0;       // the whole file
        double usedSeconds = 0.0;       // what "length" can use of it
        juce::String message;           // about the last load: what it loaded or why it could not
        bool messageIsProblem = false;
        unsigned revision = 0;          // changes whenever anything above does
    };

    explicit ImpulseFileSlot (std::function<void()> onFileLoaded);
    ~ImpulseFileSlot();

    // Stops the reading thread (a load still running is dropped); later loads
    // do nothing. The destructor calls it; an owner whose callback reaches
    // members that go first calls it before them.
    void shutDown();

    ImpulseFileSlot (const ImpulseFileSlot&) = delete;
    ImpulseFileSlot& operator= (const ImpulseFileSlot&) = delete;

    void load (const juce::File& file);

    // Puts a file restored from a saved state in place (or none), dropping any
    // load still running. True when the response in use changed.
    bool restore (std::optional<Loaded> loaded, bool inUse);

    // Forgets the file. True when the reverb was using it.
    bool remove();
    // Switches to the loaded file (false when there is none or it is in use already).
    bool useFile();
    // Switches to the built-in response; the file stays loaded. True when it was in use.
    bool useBuiltIn() noexcept;
    bool isFileInUse() const noexcept { return fileInUse.load(); }

    // The response the reverb should use: the file's, or null for the built-in one.
    std::shared_ptr<const emberhollow::UserImpulse> responseInUse() const;
    // The file as a saved state keeps it, if one is loaded.
    std::optional<EmbeddedImpulse> embedded() const;

    View getView() const;

    // Blocks until no load is running or waiting (for tests and offline tools).
    void waitUntilIdle();

private:
    void run();
    void finishLoad (const juce::File& file, unsigned generation);
    void setMessage (const juce::String& text, bool problem);

    std::function<void()> onFileLoaded;

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::optional<Loaded> loaded;
    std::atomic<bool> fileInUse { false };
    std::optional<juce::File> pending;
    bool busy = false;
    unsigned generation = 0;      // bumped by every load() and restore()
    std::atomic<bool> stopReading { false };
    bool quit = false;
    juce::String message;
    bool messageIsProblem = false;
    std::atomic<unsigned> revision { 0 };

    std::thread reader;
};
