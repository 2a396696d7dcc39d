#include "Lv2Loader.h"

#include <cstdlib>

namespace lv2host
{
namespace
{
juce::File builtBundlesFolder()
{
    return juce::File (EMBERHOLLOW_LV2_FOLDER);
}
} // namespace

void useBuiltBundlesOnly()
{
    // lilv's programs (lv2info) read LV2_PATH.
    ::setenv ("LV2_PATH", builtBundlesFolder().getFullPathName().toRawUTF8(), 1);

    // JUCE's LV2 hosting always loads ~/.lv2 first, and lilv keeps the first of
    // two bundles with the same URI: an installed copy would shadow the build's.
    // Give this process a home without one.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("emberhollow-lv2-home", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize, juce::String& errorMessage)
{
    juce::AudioPluginFormatManager formats;
    auto* format = new juce::LV2PluginFormat();
    formats.addFormat (format);
    format->searchPathsForPlugins (juce::FileSearchPath (builtBundlesFolder().getFullPathName()), false);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, EMBERHOLLOW_LV2_URI);

    if (found.isEmpty())
    {
        errorMessage = "no LV2 plug-in " EMBERHOLLOW_LV2_URI " in " + builtBundlesFolder().getFullPathName();
        return nullptr;
    }

    return formats.createPluginInstance (*found[0], sampleRate, blockSize, errorMessage);
}
} // namespace lv2host
