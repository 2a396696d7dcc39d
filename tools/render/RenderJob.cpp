#include "RenderJob.h"

#include "AudioFileWriter.h"
#include "Report.h"
#include "Spectrogram.h"
#include "engine/RateFactors.h"

#include <sstream>

namespace
{
// Blocks read from the input at a time: large enough for few reads, small
// enough that memory does not depend on the file.
constexpr int blocksPerRead = 16;

juce::String outputFormatText (int bitDepth)
{
    return juce::String (bitDepth) + (bitDepth == 32 ? "-bit float WAV" : "-bit WAV");
}

// The meters that take the input, before the plug-in, and the output after it.
struct Meters
{
    explicit Meters (juce::int64 total, bool withSpectrograms)
    {
        if (withSpectrograms)
        {
            inputColumns = std::make_unique<SpectrogramColumns> (total);
            outputColumns = std::make_unique<SpectrogramColumns> (total);
        }
    }

    LevelMeter inputLevels, outputLevels;
    RingOutMeter ringOut;
    std::unique_ptr<SpectrogramColumns> inputColumns, outputColumns;
};
} // namespace

RenderJob::RenderJob (const RenderOptions& o, const juce::File& in)
    : options (o), inputName (in), outputName (o.outputFor (in))
{
}

bool RenderJob::prepare (const juce::File& bundle, const juce::MemoryBlock* state)
{
    if (! (input = InputAudioFile::open (inputName, problem)))
        return false;

    const auto rate = input->sampleRate();
    if (! isSupportedHostRate (rate) && ! options.force)
        return fail (inputName.getFileName() + " is at " + juce::String (rate) + " Hz, a rate at which the plug-in "
                     + "passes audio through dry; it reverberates at every rate from 8000 to 384000 Hz. "
                     + "Resample the input, or add --force to render it dry anyway");

    const int outputChannels = options.outputChannels.value_or (input->channels());
    if (! (reverb = HostedReverb::load (bundle, rate, input->channels(), outputChannels, options.blockSize, problem)))
        return false;

    if (state != nullptr && ! reverb->restoreState (*state, problem))
        return fail ((options.stateIn != juce::File() ? options.stateIn : options.impulse).getFullPathName() + ": " + problem);

    reverb->applyOptions (options);
    const auto settings = reverb->settings();

    // Ring out for the response in use, plus a margin for the filters: the
    // reverb adds no other delay.
    const double tail = options.tailSeconds.value_or (settings.lengthUsedSeconds() + 0.25);
    total = input->length() + static_cast<juce::int64> (std::llround (tail * rate));

    std::ostringstream out;
    out << "input:     " << inputName.getFileName() << " (" << input->formatName() << ", " << (input->channels() == 1 ? "mono" : "stereo")
        << ", " << rate << " Hz)" << (outputChannels != input->channels() ? ", rendered to stereo" : "") << "\n"
        << "settings:  " << settings.describe() << "\n";

    if (! isSupportedHostRate (rate))
        out << "warning:   " << rate << " Hz is not a rate the plug-in reverberates at; the output is the dry input\n";

    text = juce::String (out.str());

    // JUCE's VST3 host prepares a plug-in under the message thread's lock, so
    // here, before run() takes the plug-in to a thread of its own.
    reverb->prepare();
    return true;
}

bool RenderJob::run()
{
    struct MarkEnd
    {
        std::atomic<bool>& ended;
        ~MarkEnd() { ended = true; }
    } markEnd { ended };

    output = std::make_unique<TemporaryOutput> (outputName);
    if (! output->isOpen())
        return fail ("cannot create a file in " + outputName.getParentDirectory().getFullPathName());

    auto writer = createAudioFileWriter (output->file(), outputName, input->sampleRate(), reverb->outputChannels(), options.bitDepth);
    if (writer == nullptr)
        return fail ("cannot write " + outputName.getFullPathName());

    return stream (*writer);
}

bool RenderJob::stream (juce::AudioFormatWriter& writer)
{
    const int blockSize = reverb->samplesPerBlock(), inChannels = reverb->inputChannels(), outChannels = reverb->outputChannels();
    const auto inputLength = input->length();
    const double rate = input->sampleRate();

    Meters meters (total, options.spectrogram != juce::File());
    juce::AudioBuffer<float> read (inChannels, blockSize * blocksPerRead);
    juce::AudioBuffer<float> block (juce::jmax (inChannels, outChannels), blockSize);
    juce::int64 readStart = 0;

    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Every block has the same size, the last one padded with silence, so the
    // output is what one pass over the whole file would give.
    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        const auto fromInput = static_cast<int> (juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, inputLength - start));
        const auto offset = static_cast<int> (start - readStart);

        if (fromInput > 0 && (start == 0 || offset >= read.getNumSamples()))
        {
            readStart = start;
            read.clear();
            const auto count = static_cast<int> (juce::jmin ((juce::int64) read.getNumSamples(), inputLength - start));
            if (! input->read (read, start, count, problem))
                return false;
        }

        block.clear();
        for (int c = 0; c < inChannels && fromInput > 0; ++c)
            block.copyFrom (c, 0, read, c, static_cast<int> (start - readStart), fromInput);

        const int kept = static_cast<int> (juce::jmin ((juce::int64) blockSize, total - start));
        meters.inputLevels.add (block, inChannels, fromInput);
        if (meters.inputColumns)
            meters.inputColumns->add (block, inChannels, kept);

        reverb->process (block);

        if (! writer.writeFromAudioSampleBuffer (block, 0, kept))
            return fail ("cannot write " + outputName.getFullPathName() + ": the disk may be full");

        meters.outputLevels.add (block, outChannels, kept);
        meters.ringOut.add (block, outChannels, kept);
        if (meters.outputColumns)
            meters.outputColumns->add (block, outChannels, kept);

        samplesDone = start + kept;
    }

    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    if (! writer.flush())
        return fail ("cannot write " + outputName.getFullPathName() + ": the disk may be full");

    std::ostringstream out;
    printSummary (out, { meters.inputLevels.levels(), meters.outputLevels.levels(), inputLength, total, meters.ringOut.end(), rate,
                         options.bitDepth, seconds });
    text += juce::String (out.str());

    if (meters.inputColumns)
    {
        spectrogram = std::make_unique<TemporaryOutput> (options.spectrogram);
        if (! spectrogram->isOpen()
            || ! writeSpectrogramPng (spectrogram->file(), meters.inputColumns->finish(), "input: " + inputName.getFileName(),
                                      meters.outputColumns->finish(), "output: " + reverb->settings().describe(),
                                      static_cast<double> (total) / rate, rate))
            return fail ("cannot write " + options.spectrogram.getFullPathName());
    }

    return true;
}

void RenderJob::unload()
{
    if (reverb != nullptr)
        reverb->release();
    reverb.reset();
    input.reset();
    output.reset();
    spectrogram.reset();
}

bool RenderJob::commit (const juce::MemoryBlock* state)
{
    if (! output->commit (problem) || (spectrogram != nullptr && ! spectrogram->commit (problem)))
        return false;

    if (state != nullptr
        && ! writeFileSafely (options.stateOut, [state] (const juce::File& temporary)
                              { return temporary.replaceWithData (state->getData(), state->getSize()); }, problem))
        return false;

    text += "wrote:     " + outputName.getFullPathName() + " (" + outputFormatText (options.bitDepth) + ")\n";
    if (spectrogram != nullptr)
        text += "           " + options.spectrogram.getFullPathName() + " (spectrogram, PNG)\n";
    if (state != nullptr)
        text += "           " + options.stateOut.getFullPathName() + " (state, for --state)\n";
    return true;
}
