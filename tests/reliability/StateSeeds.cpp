// Writes the seed corpus for the saved-state fuzzer: states saved by
// processors with assorted settings, and blocks spoilt in the ways hosts and
// disks spoil them. Usage: emberhollow-state-seeds <directory>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <memory>

#include "plugin/PluginProcessor.h"
#include "state/SavedStateBlock.h"
#include "testsupport/ParameterAccess.h"
#include "testsupport/ResponseFiles.h"

namespace
{
using parameteraccess::normalised;

// Takes pointer and size apart, so a caller can store less than a block holds, as the truncated
// seeds do.
void write (const juce::File& directory, const juce::String& name, const void* data, size_t size)
{
    directory.getChildFile (name).replaceWithData (data, size);
}

void write (const juce::File& directory, const juce::String& name, const juce::MemoryBlock& block)
{
    write (directory, name, block.getData(), block.getSize());
}

// copyXmlToBinary adds the header, so these seeds get past it and reach the reading of tags and
// attributes.
juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: emberhollow-state-seeds <directory>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI runtime;
    // getChildFile resolves a relative argument against the working directory and returns an
    // absolute one as it stands.
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    directory.createDirectory();

    // Real states: normalised values of length, mix, tone, quality, type.
    const float settings[][parameterCount] = {
        { 0.5f, 0.5f, 0.5f, 0.5f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { 0.25f, 0.8f, 0.44f, 0.0f, normalised (ReverbParameter::type, 19) },
        { 0.9f, 0.1f, 0.56f, 1.0f, normalised (ReverbParameter::type, emberhollow::impulseResponseCount) },
        { 0.013f, 0.333f, 0.999f, 0.5f, normalised (ReverbParameter::type, 6) },
    };

    juce::MemoryBlock lastState;
    int count = 0;

    for (const auto& values : settings)
    {
        auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
        for (int i = 0; i < parameterCount; ++i)
            processor->getParameters()[i]->setValueNotifyingHost (values[i]);
        processor->getStateInformation (lastState);
        write (directory, "saved-" + juce::String (count++), lastState);
    }

    // A state carrying a user's response (small enough for the fuzzer's
    // length limit), and copies with the response spoilt.
    {
        responsefiles::ScratchFolder scratch;
        auto processor = std::make_unique<EmberHollowReverbAudioProcessor>();
        processor->loadImpulseFile (responsefiles::write (scratch / "tiny.wav", responsefiles::decayingNoise (1, 240, 8000, 0.01, 1), 8000, 16));
        // Waits for the load, so that the state saved next holds the response.
        processor->waitForImpulseFile();
        juce::MemoryBlock withFile;
        processor->getStateInformation (withFile);
        write (directory, "saved-with-file", withFile);

        auto spoilt = withFile;
        // Ten bytes from the end lies in the response, which follows the XML; one bit changes, the
        // size does not.
        static_cast<char*> (spoilt.getData())[spoilt.getSize() - 10] ^= 0x20;
        write (directory, "file-byte-flipped", spoilt);
        write (directory, "file-cut-short", withFile.getData(), withFile.getSize() - 20);
    }

    // Spoilt copies of a real state.
    const auto* bytes = static_cast<const char*> (lastState.getData());
    // The header still promises the full text length, so the length field and the bytes present
    // disagree.
    write (directory, "truncated-half", bytes, lastState.getSize() / 2);
    // JUCE ends its block with a zero byte after the text, so two bytes go to take the text's last
    // one too.
    write (directory, "truncated-last-byte", bytes, lastState.getSize() - 2);
    write (directory, "header-only", bytes, 8);

    auto flipped = lastState;
    static_cast<char*> (flipped.getData())[0] ^= 0x01;
    write (directory, "wrong-magic", flipped);

    auto longer = lastState;
    // The length is little-endian in bytes 4 to 7: ff ff ff 7f reads as 2147483647, the largest
    // int.
    longer[4] = longer[5] = longer[6] = static_cast<char> (0xff);
    longer[7] = 0x7f;
    write (directory, "length-field-huge", longer);

    auto negative = lastState;
    // Sets the sign bit: a length of 200 becomes 0x800000c8, which is negative as an int.
    negative[7] = static_cast<char> (0x80);
    write (directory, "length-field-negative", negative);

    // Well-formed XML that must still be refused, or read only in part.
    const char* awkward[][2] = { { "length", "nan" }, { "mix", "inf" }, { "tone", "-inf" }, { "type", "1e400" },
                                 { "quality", "-7" }, { "mix", "2.5" }, { "length", "" }, { "tone", "0x1p-3" } };
    for (const auto& [id, text] : awkward)
    {
        juce::XmlElement xml (SavedStateBlock::settingsTag);
        // A valid length stands beside the bad value, so a block applied in part would show; the
        // rows for length itself replace it.
        xml.setAttribute ("length", 0.3);
        xml.setAttribute (juce::Identifier (id), juce::String (text));
        // The file name keeps just the characters listed, so the text 0x1p-3 gives
        // attribute-tone-0x1-3 and the empty text ends the name with a dash.
        write (directory, juce::String ("attribute-") + id + "-" + juce::String (text).retainCharacters ("0123456789abcdefinx-+.e"), wrap (xml));
    }

    juce::XmlElement lowerCase (SavedStateBlock::settingsTag.toString().toLowerCase());
    lowerCase.setAttribute ("mix", 0.25);
    write (directory, "tag-lower-case", wrap (lowerCase));

    juce::XmlElement foreign ("OTHERSETTINGS");
    foreign.setAttribute ("mix", 0.25);
    write (directory, "tag-foreign", wrap (foreign));

    // The value sits on an inner element while the root has no attributes, so a reader that
    // searched deeper would take it.
    juce::XmlElement nested (SavedStateBlock::settingsTag);
    nested.createNewChildElement (SavedStateBlock::settingsTag)->setAttribute ("type", 0.5);
    write (directory, "nested", wrap (nested));

    const auto plainText = juce::String ("<") + SavedStateBlock::settingsTag.toString() + " mix=\"0.75\"/>";
    write (directory, "xml-without-header", plainText.toRawUTF8(), plainText.getNumBytesAsUTF8());

    // Counts what the directory holds, so files from an earlier run are included.
    std::cout << "wrote " << directory.getNumberOfChildFiles (juce::File::findFiles) << " seeds to " << directory.getFullPathName() << "\n";
    return 0;
}
