// emberhollow-render: renders audio files through the EmberHollow plug-in,
// loaded from its VST3 bundle as a DAW loads it. See --help.
#include "PresetArgument.h"
#include "CommandLineReader.h"
#include "FileClash.h"
#include "PluginLoader.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "OutputFormats.h"
#include "RenderState.h"
#include "Report.h"
#include "StopSignals.h"
#include "TemporaryOutput.h"
#include "ToolVersion.h"
#include "state/ImpulseFileReader.h"

#include <iostream>
#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
constexpr const char* toolName = "emberhollow-render";

// Errors go to stderr, so reports, lists and help on stdout can be redirected without them.
void complain (const juce::String& message)
{
    std::cerr << toolName << ": " << message << "\n";
}

// Checks made before any work: nothing written over a file the run reads or
// writes otherwise, every destination a usable place for a file, and every
// output in a format the tool writes. Each is a command line it cannot use.
juce::String problemWithFiles (const RenderOptions& options)
{
    std::vector<RoleOfFile> inputs, outputs;
    for (int i = 0; i < options.inputs.size(); ++i)
    {
        for (int j = 0; j < i; ++j)
            if (isSameFile (options.inputs[i], options.inputs[j]))
                return "the input " + options.inputs[i].getFullPathName() + " is given twice";
        inputs.push_back ({ "the input", options.inputs[i] });
    }
    if (options.stateIn != juce::File())
        inputs.push_back ({ "the --state file", options.stateIn });
    if (options.impulse != juce::File())
        inputs.push_back ({ "the --impulse file", options.impulse });

    for (int i = 0; i < options.inputs.size(); ++i)
        outputs.push_back ({ options.isBatch() ? "the output for " + options.inputs[i].getFileName() : juce::String ("the output"),
                             options.outputs[i] });
    if (options.spectrogram != juce::File())
        outputs.push_back ({ "--spectrogram", options.spectrogram });
    if (options.stateOut != juce::File())
        outputs.push_back ({ "--save-state", options.stateOut });

    if (options.isBatch() && ! options.outputDirectory.exists())
        return "--output-dir " + options.outputDirectory.getFullPathName() + " does not exist: make the folder first";
    if (options.isBatch() && ! options.outputDirectory.isDirectory())
        return "--output-dir " + options.outputDirectory.getFullPathName() + " is not a folder";

    for (const auto& output : outputs)
    {
        const auto path = output.file.getFullPathName();
        if (output.file.isDirectory())
            return output.role + " " + path + " is a folder: give a file name in it, such as " + output.file.getChildFile ("out.wav").getFullPathName();
        if (! output.file.getParentDirectory().isDirectory())
            return "cannot write " + path + ": no folder " + output.file.getParentDirectory().getFullPathName();
        if (! output.file.getParentDirectory().hasWriteAccess())
            return "cannot write " + path + ": permission denied";
    }

    // A file the run would destroy is named first: that is the mistake to see.
    if (const auto clash = findClash (inputs, outputs); clash.isNotEmpty())
        return clash;

    if (! options.isBatch())
        if (const auto problem = outputformats::problemWithAudio (options.outputs[0], options.bitDepth); problem.isNotEmpty())
            return problem;

    if (options.spectrogram != juce::File())
        return outputformats::problemWithPicture (options.spectrogram);

    return {};
}

// A bundle named with --plugin is returned without testing that it exists, so a mistyped path does
// not silently fall back to another bundle.
juce::File bundleToLoad (const RenderOptions& options)
{
    if (options.bundle != juce::File())
        return options.bundle;

    const auto built = pluginhost::builtBundle();
    return built.exists() ? built : juce::File ("~/.vst3/EmberHollow1.vst3");
}

// Renders every input, several at once in a batch: each job is set up on this
// (the message) thread and streamed on a thread of its own. One progress bar
// covers them all; each job's report is printed whole when it ends. A stop
// signal prints what the run had done, under the lock that commits files.
class Batch
{
public:
    Batch (const RenderOptions& o, const juce::MemoryBlock* s)
        : options (o), state (s), isBatch (o.isBatch()), inputCount (o.inputs.size()), folder (o.outputDirectory)
    {
    }

    // The number of inputs that could not be rendered.
    int renderAll()
    {
        for (int i = 0; i < options.inputs.size(); ++i)
            jobs.push_back (std::make_unique<RenderJob> (options, options.inputs[i], options.outputs[i]));

        const auto parallel = static_cast<size_t> (options.jobs > 0 ? options.jobs : (int) juce::jmax (1u, std::thread::hardware_concurrency()));
        std::vector<Running> running;
        size_t next = 0;

        while (next < jobs.size() || ! running.empty())
        {
            while (next < jobs.size() && running.size() < parallel)
                if (auto* job = jobs[next++].get(); start (*job))
                    running.push_back ({ job, std::thread ([job] { job->run(); }) });

            // Threads are joined once their job has ended; until then the bar moves.
            showProgress();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            reap (running);
        }

        const std::lock_guard<std::mutex> hold (lock);
        progress.reset();
        return failures;
    }

    // What a stop signal prints: one line, and for a batch the summary so far.
    // Holds the lock for good, so nothing is committed after it.
    void stop (int signalNumber)
    {
        lock.lock();
        progress.reset();
        // A terminal has echoed "^C" where the bar was.
        std::cerr << (isatty (STDERR_FILENO) ? "\n" : "") << toolName << ": stopped by " << stopsignals::nameOf (signalNumber)
                  << ": the files being written were removed; no file that was there before is changed\n";
        if (isBatch)
            std::cout << summary (" before the stop") << std::flush;
        std::cerr << std::flush;
    }

    // "summary:   2 of 3 files rendered into FOLDER, 1 failed"
    juce::String summary (const juce::String& when) const
    {
        return "summary:   " + juce::String (rendered) + " of " + juce::String (inputCount) + " files rendered into "
             + folder.getFullPathName() + when + (failures > 0 ? ", " + juce::String (failures) + " failed" : juce::String())
             + "\n";
    }

private:
    struct Running
    {
        RenderJob* job;
        std::thread thread;
    };

    bool start (RenderJob& job)
    {
        if (! job.prepare (bundleToLoad (options), state))
        {
            const std::lock_guard<std::mutex> hold (lock);
            return finish (job, false);
        }

        if (firstState.isEmpty())
            firstState = job.plugin().saveState();
        return true;
    }

    void reap (std::vector<Running>& running)
    {
        for (auto it = running.begin(); it != running.end();)
            if (it->job->hasEnded())
            {
                it->thread.join();
                const std::lock_guard<std::mutex> hold (lock);
                // The settings are the same for every job: the first to succeed saves them.
                const bool savesState = options.stateOut != juce::File() && ! stateSaved;
                const bool succeeded = it->job->error().isEmpty() && it->job->commit (savesState ? &firstState : nullptr);
                stateSaved = stateSaved || (succeeded && savesState);
                finish (*it->job, succeeded);
                it = running.erase (it);
            }
            else
                ++it;
    }

    bool finish (RenderJob& job, bool succeeded)
    {
        progress.reset();
        if (options.isBatch())
            std::cout << "== " << job.inputFile().getFullPathName() << "\n";
        std::cout << job.report() << std::flush;

        if (succeeded)
            ++rendered;
        else
        {
            ++failures;
            complain (options.isBatch() ? job.inputFile().getFileName() + ": " + job.error() : job.error());
        }

        job.unload();
        return false;
    }

    void showProgress()
    {
        juce::int64 done = 0, total = 0;
        for (const auto& job : jobs)
        {
            done += job->samplesDone.load();
            total += job->totalSamples();
        }
        const std::lock_guard<std::mutex> hold (lock);
        if (progress == nullptr)
            progress = std::make_unique<ProgressBar> (total);
        progress->update (done);
    }

    const RenderOptions& options;
    const juce::MemoryBlock* state;
    // What stop() and summary() tell, kept here: a signal may come after the
    // options are gone.
    const bool isBatch;
    const int inputCount;
    const juce::File folder;
    std::vector<std::unique_ptr<RenderJob>> jobs;
    juce::MemoryBlock firstState;
    bool stateSaved = false;
    // Held while a file is committed and counted, and while the bar is drawn.
    std::mutex lock;
    std::unique_ptr<ProgressBar> progress;
    int rendered = 0, failures = 0;
};

// The most memory the process has held at once, in megabytes.
long peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // Linux counts kilobytes
}

int render (const RenderOptions& options)
{
    if (const auto problem = problemWithFiles (options); problem.isNotEmpty())
        return complain (problem), 2;

    juce::MemoryBlock stateFile;
    if (options.stateIn != juce::File() && ! options.stateIn.existsAsFile())
        return complain ("no such file: " + options.stateIn.getFullPathName() + " (the --state file)"), 1;
    if (options.stateIn != juce::File() && ! options.stateIn.loadFileAsData (stateFile))
        return complain ("cannot read the state file " + options.stateIn.getFullPathName()), 1;

    if (options.preset.isNotEmpty())
    {
        auto preset = presetargument::choose (options.preset, juce::File::getCurrentWorkingDirectory());
        if (! preset.state)
            return complain (preset.error), 2;
        stateFile = std::move (*preset.state);
        std::cout << "preset:    " << preset.name << "\n";
    }
    const bool startsFromState = options.stateIn != juce::File() || options.preset.isNotEmpty();
    const auto stateSource = options.preset.isNotEmpty() ? "--preset " + options.preset : options.stateIn.getFullPathName();

    // The file is read and checked by the plug-in's own reader, before any work.
    std::optional<EmbeddedImpulse> impulse;
    if (options.impulse != juce::File())
    {
        auto read = ImpulseFileReader::read (options.impulse);
        if (! read.impulse)
            return complain (read.problem), 1;
        impulse = std::move (read.impulse);
    }

    const auto state = renderstate::compose (startsFromState ? &stateFile : nullptr, impulse ? &*impulse : nullptr, options.type.has_value());
    if (state.error.isNotEmpty())
        return complain (stateSource + ": " + state.error), 1;

    // Shared with the thread that waits for a stop signal, which may come
    // until the process has ended.
    const auto batch = std::make_shared<Batch> (options, state.state ? &*state.state : nullptr);
    // Before JUCE and the plug-in start their threads, which inherit the signals held back.
    stopsignals::watch ([batch] (int signalNumber) { batch->stop (signalNumber); });
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    const int failures = batch->renderAll();
    const int rendered = options.inputs.size() - failures;

    if (options.isBatch())
        std::cout << batch->summary ({});

    if (rendered > 0)
        std::cout << "memory:    " << peakResidentMegabytes() << " MB peak resident\n";

    return failures > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto parsed = parseCommandLine (CommandLineReader::argumentsOf (argc, argv), juce::File::getCurrentWorkingDirectory());

    if (parsed.error.isNotEmpty())
        return complain (parsed.error), 2;

    if (parsed.options.showHelp)
        std::cout << usageText();
    else if (parsed.options.showVersion)
        std::cout << versionText (toolName);
    else if (parsed.options.showList)
        std::cout << impulseResponseList();
    else if (parsed.options.showPresets)
        std::cout << presetargument::list();
    else
        return render (parsed.options);

    return 0;
}
