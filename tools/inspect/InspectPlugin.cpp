// Loads a VST3 module through JUCE's hosting and prints what a host sees:
// identity, channel layouts and parameters with their ranges and texts.
#include "PluginLoader.h"
#include "plugin/ParameterTable.h"

#include <iostream>

namespace
{
juce::String layoutText (const juce::AudioProcessor::BusesLayout& layout)
{
    return juce::String (layout.getMainInputChannels()) + " in / " + juce::String (layout.getMainOutputChannels()) + " out";
}

void printIdentity (const juce::PluginDescription& d)
{
    std::cout << "Name:      " << d.name << "\n"
              << "Vendor:    " << d.manufacturerName << "\n"
              << "Version:   " << d.version << "\n"
              << "Category:  " << d.category << "\n"
              << "Format:    " << d.pluginFormatName << "\n"
              << "File:      " << d.fileOrIdentifier << "\n"
              << "Instrument: " << (d.isInstrument ? "yes" : "no") << "\n";
}

void printLayouts (juce::AudioPluginInstance& plugin)
{
    std::cout << "\nChannel layouts:\n";
    const auto original = plugin.getBusesLayout();
    const int candidates[][2] = { { 2, 2 }, { 1, 1 }, { 1, 2 }, { 2, 1 }, { 4, 4 }, { 0, 2 } };

    for (auto& c : candidates)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c[0]));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c[1]));
        std::cout << "  " << layoutText (layout) << ": " << (plugin.setBusesLayout (layout) ? "accepted" : "refused") << "\n";
    }

    plugin.setBusesLayout (original);
}

void printParameters (juce::AudioPluginInstance& plugin)
{
    std::cout << "\nParameters:\n";

    for (auto* p : plugin.getParameters())
    {
        const auto steps = p->getNumSteps();
        const auto text = [p] (float v) { return p->getText (v, 64); };
        std::cout << "  [" << p->getParameterIndex() << "] " << p->getName (64)
                  << "  range " << text (0.0f) << " .. " << text (1.0f)
                  << "  default " << text (p->getDefaultValue())
                  << "  current " << p->getCurrentValueAsText()
                  << "  steps " << steps
                  << (p->isAutomatable() ? "  automatable" : "") << "\n";
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : pluginhost::builtBundle();

    juce::String error;
    juce::PluginDescription description;

    if (! pluginhost::describePlugin (bundle, description, error))
    {
        std::cerr << "emberhollow-inspect: " << error << "\n";
        return 1;
    }

    auto plugin = pluginhost::loadPlugin (bundle, 44100.0, 512, error);

    if (plugin == nullptr)
    {
        std::cerr << "emberhollow-inspect: cannot load " << bundle.getFullPathName() << ": " << error << "\n";
        return 1;
    }

    printIdentity (description);
    std::cout << "Latency:   " << plugin->getLatencySamples() << " samples\n"
              << "Tail:      " << plugin->getTailLengthSeconds() << " s\n";
    printLayouts (*plugin);
    printParameters (*plugin);

    if (plugin->getName() == "EmberHollow")
    {
        auto* type = plugin->getParameters()[indexOf (ReverbParameter::type)];
        std::cout << "\nImpulse responses (\"type\"):\n";

        for (int value = 1; value <= impulseResponseCount; ++value)
            std::cout << "  " << value << ": " << type->getText (static_cast<float> (normalisedValue (ReverbParameter::type, value)), 64) << "\n";
    }

    return 0;
}
