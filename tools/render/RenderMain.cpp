// emberhollow-render: renders audio files through the EmberHollow plug-in,
// loaded from its VST3 bundle as a DAW loads it. See --help.
#include "CommandLineReader.h"
#include "FileClash.h"
#include "PluginLoader.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "RenderState.h"
#include "Report.h"
#include "TemporaryOutput.h"
#include "ToolVersion.h"
#include "state/ImpulseFileReader.h"

#include <iostream>
#include <sys/resource.h>
#include <chrono>
#include <thread>

namespace
{
constexpr const char* toolName = "emberhollow-render";

void complain (const juce::String& message)
{
    std::cerr << toolName << ": " << message << "\n";
}

// Checks made before any work: nothing written over a file the run reads or
// writes otherwise, and every destination a usable place for a file.
juce::String problemWithFiles (const RenderOptions& options)
{
    std::vector<RoleOfFile> inputs, outputs;
    for (const auto& input : options.inputs)
        inputs.push_back ({ "the input", input });
    if (options.stateIn != juce::File())
        inputs.push_back ({ "the --state file", options.stateIn });
    if (options.impulse != juce::File())
        inputs.push_back ({ "the --impulse file", options.impulse });

    for (const auto& input : options.inputs)
        outputs.push_back ({ options.isBatch() ? "the output for " + input.getFileName() : juce::String ("the output"), options.outputFor (input) });
    if (options.spectrogram != juce::File())
        outputs.push_back ({ "--spectrogram", options.spectrogram });
    if (options.stateOut != juce::File())
        outputs.push_back ({ "--save-state", options.stateOut });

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

    if (! options.isBatch() && ! options.output.hasFileExtension ("wav"))
        return "the output is written as WAV: give it a .wav name, not " + options.output.getFileName();

    return findClash (inputs, outputs);
}

juce::File bundleToLoad (const RenderOptions& options)
{
    if (options.bundle != juce::File())
        return options.bundle;

    const auto built = pluginhost::builtBundle();
    return built.exists() ? built : juce::File ("~/.vst3/EmberHollow1.vst3");
}

// Renders every input, several at once in a batch: each job is set up on this
// (the message) thread and streamed on a thread of its own. One progress bar
// covers them all; each job's report is printed whole when it ends.
class Batch
{
public:
    Batch (const RenderOptions& o, const juce::MemoryBlock* s) : options (o), state (s) {}

    // The number of inputs that could not be rendered.
    int renderAll()
    {
        for (const auto& input : options.inputs)
            jobs.push_back (std::make_unique<RenderJob> (options, input));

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

        progress.reset();
        return failures;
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
            return finish (job, false);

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

        if (! succeeded)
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
        if (progress == nullptr)
            progress = std::make_unique<ProgressBar> (total);
        progress->update (done);
    }

    const RenderOptions& options;
    const juce::MemoryBlock* state;
    std::vector<std::unique_ptr<RenderJob>> jobs;
    juce::MemoryBlock firstState;
    bool stateSaved = false;
    std::unique_ptr<ProgressBar> progress;
    int failures = 0;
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
        return complain (problem), 1;

    juce::MemoryBlock stateFile;
    if (options.stateIn != juce::File() && ! options.stateIn.loadFileAsData (stateFile))
        return complain ("cannot read the state file " + options.stateIn.getFullPathName()), 1;

    // The file is read and checked by the plug-in's own reader, before any work.
    std::optional<EmbeddedImpulse> impulse;
    if (options.impulse != juce::File())
    {
        auto read = ImpulseFileReader::read (options.impulse);
        if (! read.impulse)
            return complain (read.problem), 1;
        impulse = std::move (read.impulse);
    }

    const auto state = renderstate::compose (options.stateIn != juce::File() ? &stateFile : nullptr, impulse ? &*impulse : nullptr,
                                             options.type.has_value());
    if (state.error.isNotEmpty())
        return complain (options.stateIn.getFullPathName() + ": " + state.error), 1;

    TemporaryOutput::removeTemporariesOnSignals();
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    Batch batch (options, state.state ? &*state.state : nullptr);
    const int failures = batch.renderAll();
    const int rendered = options.inputs.size() - failures;

    if (options.isBatch())
        std::cout << "summary:   " << rendered << " of " << options.inputs.size() << " files rendered into "
                  << options.outputDirectory.getFullPathName() << (failures > 0 ? ", " + juce::String (failures) + " failed" : juce::String()) << "\n";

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
    else
        return render (parsed.options);

    return 0;
}
