/*
 * Puts a component state into a host's XML block and takes it out again, both by way of
 * AudioProcessor's binary XML form, so that each function undoes the other.
 */
#include "Vst3HostState.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vst3hoststate
{
namespace
{
constexpr const char* hostStateTag = "VST3PluginState";
constexpr const char* componentTag = "IComponent";
} // namespace

juce::MemoryBlock wrap (const juce::MemoryBlock& componentState)
{
    juce::XmlElement hostState (hostStateTag);
    hostState.createNewChildElement (componentTag)->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostState, block);
    return block;
}

std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& hostState)
{
    // A block without the header that copyXmlToBinary writes gives null here, before any tag is
    // looked at.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (xml == nullptr || ! xml->hasTagName (hostStateTag))
        return std::nullopt;

    const auto* component = xml->getChildByName (componentTag);
    juce::MemoryBlock componentState;
    // A missing child and text that does not decode end in the same empty result.
    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;

    return componentState;
}
} // namespace vst3hoststate
