/*
 * Takes one input from opening to finished files, in the order prepare(), run(), commit(),
 * unload(). The first step fixes the render's total length, which the streaming loop, the progress
 * count and the spectrogram's range all rely on. A step that fails leaves its reason in problem
 * and returns false, while text gathers the report as the steps succeed. The worker thread writes
 * both strings, so another thread should read them only once run() has ended; samplesDone and
 * ended are atomic and can be polled meanwhile.
 */
#include "RenderJob.h"

#include "AudioFileWriter.h"
#include "OutputFormats.h"
#include "Report.h"
#include "Spectrogram.h"
#include "engine/RateFactors.h"

#include <sstream>

using namespace emberhollow;

namespace
{
// Blocks read from the input at a time: large enough for few reads, small
// enough that memory does not depend on the file.
constexpr int blocksPerRead = 16;

// The meters that take the input, before the plug-in, and the output after it.
struct Meters
{
    // The columns stay null when no spectrogram is wanted, and stream() tests for that before each
    // use.
    Meters (bool withSpectrograms, juce::int64 spectrogramStart, juce::int64 spectrogramLength)
    {
        if (withSpectrograms)
        {
            inputColumns = std::make_unique<SpectrogramColumns> (spectrogramStart, spectrogramLength);
            outputColumns = std::make_unique<SpectrogramColumns> (spectrogramStart, spectrogramLength);
        }
    }

    LevelMeter inputLevels, outputLevels;
    RingOutMeter ringOut;
    std::unique_ptr<SpectrogramColumns> inputColumns, outputColumns;
};
} // namespace

// The options are kept by reference and must outlive the job; the two file names are copied.
RenderJob::RenderJob (const RenderOptions& o, const juce::File& in, const juce::File& out)
    : options (o), inputName (in), outputName (out)
{
}

// The input is opened first because its rate and channel count decide how the plug-in is loaded. A
// failure part-way leaves some members null, which unload() allows for.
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

    // The message names where the state came from: the preset if there is one, else the state
    // file, else the impulse file, which can be the only source of a state.
    if (state != nullptr && ! reverb->restoreState (*state, problem))
        return fail ((options.preset.isNotEmpty() ? "--preset " + options.preset
                      : (options.stateIn != juce::File() ? options.stateIn : options.impulse).getFullPathName())
                     + ": " + problem);

    // Options come after the state so that they override what it restored, and the settings are
    // read after both, since the tail depends on the result.
    reverb->applyOptions (options);
    const auto settings = reverb->settings();

    // Ring out for the response in use, plus a margin for the filters: the
    // reverb adds no other delay.
    const double tail = options.tailSeconds.value_or (settings.lengthUsedSeconds() + settings.predelay / 1000.0 + 0.25);
    // A 2 s response with 20 ms of predelay gives a tail of 2 + 0.02 + 0.25 = 2.27 s, or 108960
    // samples at 48000 Hz. A tail given in the options replaces the whole sum, margin included.
    total = input->length() + static_cast<juce::int64> (std::llround (tail * rate));
    if (options.spectrogram != juce::File() && options.spectrogramFrom * rate >= static_cast<double> (total))
        return fail ("--spectrogram-from " + juce::String (options.spectrogramFrom, 2) + " s is past the end of the render, which is "
                     + juce::String (static_cast<double> (total) / rate, 2) + " s long");

    std::ostringstream out;
    out << "input:     " << inputName.getFileName() << " (" << input->formatName() << ", " << (input->channels() == 1 ? "mono" : "stereo")
        << ", " << rate << " Hz)" << (outputChannels != input->channels() ? (outputChannels == 1 ? ", rendered to mono" : ", rendered to stereo") : "")
        << "\n"
        << "settings:  " << settings.describe() << "\n";

    if (! isSupportedHostRate (rate))
        out << "warning:   " << rate << " Hz is not a rate the plug-in reverberates at; the output is the dry input\n";

    // Set only once the checks have passed, so a job refused earlier has an empty report; stream()
    // and commit() append to it.
    text = juce::String (out.str());

    // JUCE's VST3 host prepares a plug-in under the message thread's lock, so
    // here, before run() takes the plug-in to a thread of its own.
    reverb->prepare();
    return true;
}

bool RenderJob::run()
{
    // Sets ended on every way out of run(). Being declared first it is destroyed last, after the
    // writer, so whoever sees ended finds this function's other locals already gone.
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

    if (! stream (*writer))
        return false;

    // Writing can still fail while the file is being completed, so a stream that went through is
    // not yet a success.
    if (! finishAudioFile (std::move (writer), output->file(), outputName, options.bitDepth))
        return fail ("cannot write " + outputName.getFullPathName() + ": the disk may be full");

    return writeSpectrogram();
}

// Each pass fills one block from the read buffer, meters it, processes it in place, then writes
// and meters the result. It runs on past the input's end with silent blocks until total, which
// lets the reverb ring out.
bool RenderJob::stream (juce::AudioFormatWriter& writer)
{
    const int blockSize = reverb->samplesPerBlock(), inChannels = reverb->inputChannels(), outChannels = reverb->outputChannels();
    const auto inputLength = input->length();
    const double rate = input->sampleRate();

    // prepare() refused a start at or past the end, but rounding can still reach it: a start 0.4
    // samples before total rounds up to total, and is held at the last sample.
    const auto spectrogramStart = juce::jmin (total - 1, static_cast<juce::int64> (std::llround (options.spectrogramFrom * rate)));
    const auto spectrogramLength = options.spectrogramSeconds ? static_cast<juce::int64> (std::llround (*options.spectrogramSeconds * rate))
                                                              : total - spectrogramStart;
    Meters meters (options.spectrogram != juce::File(), spectrogramStart, juce::jmin (spectrogramLength, total - spectrogramStart));
    juce::AudioBuffer<float> read (inChannels, blockSize * blocksPerRead);
    // Input and output share this buffer, so it has as many channels as the wider of the two: mono
    // rendered to stereo needs 2.
    juce::AudioBuffer<float> block (juce::jmax (inChannels, outChannels), blockSize);
    juce::int64 readStart = 0;

    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Every block has the same size, the last one padded with silence, so the
    // output is what one pass over the whole file would give.
    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        // How many samples of this block the input still supplies. With 1000 input samples and
        // blocks of 512, the blocks get 512, 488 and then 0, where the negative difference is
        // clamped.
        const auto fromInput = static_cast<int> (juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, inputLength - start));
        const auto offset = static_cast<int> (start - readStart);

        // The first block needs its own test, since an offset of 0 would look like a filled
        // buffer. Later refills fall on a block's start because the buffer holds a whole number of
        // blocks.
        if (fromInput > 0 && (start == 0 || offset >= read.getNumSamples()))
        {
            readStart = start;
            read.clear();
            const auto count = static_cast<int> (juce::jmin ((juce::int64) read.getNumSamples(), inputLength - start));
            if (! input->read (read, start, count, problem))
                return false;
        }

        // Removes the previous block's output, left here by the in-place processing, and supplies
        // the silence after the input's end.
        block.clear();
        // The offset is worked out again because a refill has just moved readStart.
        for (int c = 0; c < inChannels && fromInput > 0; ++c)
            block.copyFrom (c, 0, read, c, static_cast<int> (start - readStart), fromInput);

        // Cuts the padding off the last block: a total of 1300 in blocks of 512 keeps 512, 512 and
        // 276.
        const int kept = static_cast<int> (juce::jmin ((juce::int64) blockSize, total - start));
        // The levels take only real input samples, without the padding, while the columns take the
        // kept length so that both spectrograms cover the same span. Both must come before
        // process(), which overwrites the block.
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

        // Counted after the write, so progress stands for samples handed to the writer and ends
        // exactly at total.
        samplesDone = start + kept;
    }

    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    std::ostringstream out;
    printSummary (out, { meters.inputLevels.levels(), meters.outputLevels.levels(), inputLength, total, meters.ringOut.end(), rate,
                         options.bitDepth, seconds });
    text += juce::String (out.str());

    // Both sets of columns are made together, so testing one is enough.
    if (meters.inputColumns)
        columns = { meters.inputColumns->finish(), meters.outputColumns->finish(), meters.inputColumns->startSample(),
                    meters.inputColumns->length() };

    return true;
}

bool RenderJob::writeSpectrogram()
{
    if (options.spectrogram == juce::File())
        return true;

    const double rate = input->sampleRate();
    spectrogram = std::make_unique<TemporaryOutput> (options.spectrogram);
    if (! spectrogram->isOpen()
        || ! writeSpectrogramPicture (spectrogram->file(), options.spectrogram, columns.input, "input: " + inputName.getFileName(),
                                      columns.output, "output: " + reverb->settings().describe(),
                                      static_cast<double> (columns.start) / rate, static_cast<double> (columns.length) / rate, rate))
        return fail ("cannot write " + options.spectrogram.getFullPathName());

    // Frees the columns now, as the job object may live on long after its picture is written.
    columns = {};
    return true;
}

// Call it only when no thread is in run() any more. The plug-in is released before it is
// destroyed, and is null if prepare() failed early. The report, the error and the sample counts
// stay readable afterwards.
void RenderJob::unload()
{
    if (reverb != nullptr)
        reverb->release();
    reverb.reset();
    input.reset();
    output.reset();
    spectrogram.reset();
}

// Call it only after run() has succeeded, as output exists from then on. The audio goes first,
// then the spectrogram, then the state, and the first failure ends the sequence; the "wrote" lines
// are added once all are in place.
bool RenderJob::commit (const juce::MemoryBlock* state)
{
    if (! output->commit (problem) || (spectrogram != nullptr && ! spectrogram->commit (problem)))
        return false;

    if (state != nullptr
        && ! writeFileSafely (options.stateOut, [state] (const juce::File& temporary)
                              { return temporary.replaceWithData (state->getData(), state->getSize()); }, problem))
        return false;

    text += "wrote:     " + outputName.getFullPathName() + " (" + outputformats::describeAudio (outputName, options.bitDepth) + ")\n";
    if (spectrogram != nullptr)
        text += "           " + options.spectrogram.getFullPathName() + " (spectrogram, " + outputformats::pictureFormatName (options.spectrogram) + ")\n";
    if (state != nullptr)
        text += "           " + options.stateOut.getFullPathName() + " (state, for --state)\n";
    return true;
}
