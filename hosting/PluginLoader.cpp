/*
 * Scans a VST3 bundle, takes the first plug-in description found and creates an instance from it;
 * an empty scan ends the load before any instance is attempted.
 */
#include "PluginLoader.h"

namespace pluginhost
{
juce::File builtBundle()
{
    return juce::File (EMBERHOLLOW_VST3_BUNDLE);
}

bool describePlugin (const juce::File& bundle, juce::PluginDescription& description, juce::String& errorMessage)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        errorMessage = "no VST3 plug-in found in " + bundle.getFullPathName();
        return false;
    }

    // Copied by value, since found owns its descriptions and deletes them on return. When the scan
    // is empty, the caller's description stays untouched.
    description = *found[0];
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& errorMessage)
{
    juce::PluginDescription description;

    if (! describePlugin (bundle, description, errorMessage))
        return nullptr;

    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of this raw pointer, so it must not be deleted here.
    formats.addFormat (new juce::VST3PluginFormat());
    return formats.createPluginInstance (description, sampleRate, blockSize, errorMessage);
}
} // namespace pluginhost
