#include "plugin/SavedStateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace SavedStateBlock
{
namespace
{
const juce::Identifier inUseAttribute { "inUse" };
} // namespace

bool isFileInUse (const juce::XmlElement& fileElement)
{
    return fileElement.getBoolAttribute (inUseAttribute);
}

juce::MemoryBlock write (juce::XmlElement settings, const EmbeddedImpulse* file, bool fileInUse)
{
    if (file != nullptr)
    {
        auto element = file->toXml();
        element->setAttribute (inUseAttribute, fileInUse);
        settings.addChildElement (element.release());
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);

    // The samples travel unencoded after the XML, so a 4 s stereo response
    // costs its FLAC's size and no base-64 third on top.
    if (file != nullptr)
        block.append (file->flac.getData(), file->flac.getSize());

    return block;
}

size_t tailOffset (const void* data)
{
    return 8 + static_cast<size_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4))) + 1;
}
} // namespace SavedStateBlock
