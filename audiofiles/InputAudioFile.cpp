#include "audiofiles/InputAudioFile.h"

#include "audiofiles/FlacDamage.h"
#include "audiofiles/FlacStreamReader.h"

// Passes reads through to the file and notes any that comes back with fewer
// bytes than asked for. JUCE's WAV and AIFF readers ask for exactly the bytes
// of the samples they want and fill a short read with silence, so a short read
// is the sign of data that ends before the header says.
class InputAudioFile::ShortReadStream : public juce::InputStream
{
public:
    explicit ShortReadStream (const juce::File& file) : source (file) {}

    bool openedOk() const { return source.openedOk(); }
    juce::String problem() const { return source.getStatus().getErrorMessage(); }

    bool cameShort = false;

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const int got = source.read (destination, bytes);
        cameShort = cameShort || got < bytes;
        return got;
    }

private:
    juce::FileInputStream source;
};

InputAudioFile::InputAudioFile (const juce::File& f, juce::String shown, std::unique_ptr<juce::AudioFormatReader> r, ShortReadStream* s)
    : file (f), shownName (std::move (shown)), reader (std::move (r)), stream (s)
{
}

InputAudioFile::~InputAudioFile() = default;

std::unique_ptr<InputAudioFile> InputAudioFile::open (const juce::File& file, juce::String& error, Naming naming)
{
    const auto path = naming == Naming::fullPath ? file.getFullPathName() : file.getFileName();

    if (file.isDirectory())
        return error = path + " is a folder, not an audio file", nullptr;

    if (! file.existsAsFile())
        return error = "no such file: " + path, nullptr;

    auto stream = std::make_unique<ShortReadStream> (file);
    if (! stream->openedOk())
        return error = "cannot open " + path + ": " + stream->problem(), nullptr;

    // Each format looks at the bytes themselves, so the name's extension (.aifc
    // for an AIFF-C file, say) does not decide which reader is tried. FLAC is
    // read with libFLAC (FlacStreamReader), WAV and AIFF with JUCE's readers.
    auto* watched = stream.get();
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (FlacStreamReader::startsAsFlac (*stream))
    {
        reader = FlacStreamReader::open (std::move (stream));
    }
    else
    {
        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        reader.reset (formats.createReaderFor (std::move (stream)));
    }

    if (reader == nullptr)
        return error = "cannot read " + path + ": not a WAV, AIFF or FLAC file, or a damaged one", nullptr;

    const auto channels = static_cast<int> (reader->numChannels);
    if (channels < 1 || channels > 2)
        return error = path + " has " + juce::String (channels) + " channels; the plug-in takes mono or stereo", nullptr;

    if (reader->lengthInSamples <= 0)
        return error = path + " holds no audio", nullptr;

    const bool isFlac = reader->getFormatName().containsIgnoreCase ("flac");
    const bool readsExactly = reader->getFormatName().containsIgnoreCase ("wav") || reader->getFormatName().containsIgnoreCase ("aiff");

    if (isFlac)
        if (const auto damage = findFlacDamage (file); damage.isNotEmpty())
            return error = path + " is a damaged FLAC file: " + damage, nullptr;

    std::unique_ptr<InputAudioFile> input (new InputAudioFile (file, path, std::move (reader), readsExactly ? watched : nullptr));

    // The last sample is there only if all the data the header promises is.
    juce::AudioBuffer<float> last (channels, 1);
    if (! input->read (last, input->length() - 1, 1, error))
        return nullptr;

    return input;
}

bool InputAudioFile::read (juce::AudioBuffer<float>& into, juce::int64 start, int count, juce::String& error)
{
    const auto& path = shownName;

    if (! reader->read (&into, 0, count, start, true, true))
        return error = "cannot read the audio of " + path, false;

    if (stream != nullptr && stream->cameShort)
    {
        const double seconds = static_cast<double> (length()) / sampleRate();
        return error = path + " is cut short: its header promises " + juce::String (seconds, 2)
                     + " s of audio, but the data ends before that", false;
    }

    return true;
}
