// emberhollow-render: renders audio files through the EmberHollow plug-in,
// loaded from its VST3 bundle as a DAW loads it. See --help.
#include "AudioFiles.h"
#include "CommandLineReader.h"
#include "HostedReverb.h"
#include "PluginLoader.h"
#include "RenderOptions.h"
#include "Report.h"
#include "Spectrogram.h"
#include "engine/RateFactors.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "emberhollow-render: " << message << "\n";
    return 1;
}

// The files named on the command line can be read and written.
bool checkFiles (const RenderOptions& options, InputAudio& input, juce::MemoryBlock& state, juce::String& error)
{
    if (! options.output.hasFileExtension ("wav"))
        return error = "the output is written as WAV: give it a .wav name, not " + options.output.getFileName(), false;

    if (! readAudioFile (options.input, input, error))
        return false;

    if (! isSupportedHostRate (input.sampleRate) && ! options.force)
        return error = options.input.getFileName() + " is at " + juce::String (input.sampleRate) + " Hz, a rate at which the plug-in "
                     + "passes audio through dry; it reverberates at 44100, 48000, 88200, 96000, 176400 and 192000 Hz. "
                     + "Resample the input, or add --force to render it dry anyway", false;

    for (const auto& file : { options.output, options.stateOut, options.spectrogram })
        if (file != juce::File() && ! checkWritable (file, error))
            return false;

    if (options.stateIn != juce::File() && ! options.stateIn.loadFileAsData (state))
        return error = "cannot read the state file " + options.stateIn.getFullPathName(), false;

    return true;
}

juce::File bundleToLoad (const RenderOptions& options)
{
    if (options.bundle != juce::File())
        return options.bundle;

    const auto built = pluginhost::builtBundle();
    return built.exists() ? built : juce::File ("~/.vst3/EmberHollow1.vst3");
}

int render (const RenderOptions& options)
{
    InputAudio input;
    juce::MemoryBlock state;
    juce::String error;

    if (! checkFiles (options, input, state, error))
        return fail (error);

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const int channels = input.samples.getNumChannels();
    auto reverb = HostedReverb::load (bundleToLoad (options), input.sampleRate, channels, options.blockSize, error);

    if (reverb == nullptr)
        return fail (error);

    if (options.stateIn != juce::File() && ! reverb->restoreState (state, error))
        return fail (options.stateIn.getFullPathName() + ": " + error);

    reverb->applyOptions (options);
    const auto settings = reverb->settings();

    // Ring out for the longest the length in use can keep, plus a margin for
    // the filters: the reverb adds no other delay.
    const double tail = options.tailSeconds.value_or (settings.lengthSeconds() + 0.25);
    const int total = input.samples.getNumSamples() + static_cast<int> (std::lround (tail * input.sampleRate));

    std::cout << "input:     " << options.input.getFileName() << " (" << input.formatName << ", " << (channels == 1 ? "mono" : "stereo")
              << ", " << input.sampleRate << " Hz)\n"
              << "settings:  " << settings.describe() << "\n";

    if (! isSupportedHostRate (input.sampleRate))
        std::cout << "warning:   " << input.sampleRate << " Hz is not a rate the plug-in reverberates at; the output is the dry input\n";

    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::AudioBuffer<float> output;
    {
        ProgressBar progress (total);
        output = reverb->render (input.samples, total, [&progress] (int done) { progress.update (done); });
    }
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    if (! writeWavFile (options.output, output, input.sampleRate, options.bitDepth, error))
        return fail (error);

    if (options.stateOut != juce::File() && ! writeBinaryFile (options.stateOut, reverb->saveState(), error))
        return fail (error);

    if (options.spectrogram != juce::File()
        && ! writeSpectrogramPng (options.spectrogram, input.samples, "input: " + options.input.getFileName(), output,
                                  "output: " + settings.describe(), input.sampleRate, error))
        return fail (error);

    printSummary (std::cout, { input.samples, output, input.sampleRate, options.bitDepth, seconds });
    std::cout << "wrote:     " << options.output.getFullPathName() << " (" << options.bitDepth << (options.bitDepth == 32 ? "-bit float" : "-bit")
              << " WAV)\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto parsed = parseCommandLine (CommandLineReader::argumentsOf (argc, argv), juce::File::getCurrentWorkingDirectory());

    if (parsed.error.isNotEmpty())
    {
        std::cerr << "emberhollow-render: " << parsed.error << "\n";
        return 2;
    }

    if (parsed.options.showHelp)
        std::cout << usageText();
    else if (parsed.options.showList)
        std::cout << impulseResponseList();
    else
        return render (parsed.options);

    return 0;
}
