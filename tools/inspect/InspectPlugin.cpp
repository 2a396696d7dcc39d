// Loads a VST3 module through JUCE's hosting and prints what a host sees:
// identity, channel layouts and parameters with their ranges and texts.
#include "CommandLineReader.h"
#include "PluginLoader.h"
#include "plugin/ParameterTable.h"

#include <iostream>

using namespace emberhollow;

namespace
{
// Loads one module, prints what it reports and ends. main first fetches the description, then
// creates an instance, prepares it just long enough to read latency and tail, and releases it so
// that printLayouts may change its buses. printParameters then reads the texts from the same
// instance, and a last section lists the impulse responses for one plug-in name. An error from
// describing or loading goes to standard error with exit code 1.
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

// Asks the live instance to take each layout and reports the answer. The text shows the layout
// requested, whether or not it was accepted. The plug-in must not be prepared while this runs.
void printLayouts (juce::AudioPluginInstance& plugin)
{
    std::cout << "\nChannel layouts:\n";
    const auto original = plugin.getBusesLayout();
    // Pairs of input and output channel counts. A count of 0 makes an empty channel set, which
    // stands for a bus that is switched off.
    const int candidates[][2] = { { 2, 2 }, { 1, 1 }, { 1, 2 }, { 2, 1 }, { 4, 4 }, { 0, 2 } };

    for (auto& c : candidates)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c[0]));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c[1]));
        const bool accepted = plugin.setBusesLayout (layout);
        // The plug-in's own check refuses no input, but VST3 lets a host
        // switch any bus off, and the wrapper takes that whatever the plug-in says.
        const char* const note = accepted && c[0] == 0 ? " (the host switches the input off: the plug-in hears silence)" : "";
        std::cout << "  " << layoutText (layout) << ": " << (accepted ? "accepted" : "refused") << note << "\n";
    }

    // An accepted candidate stays in force, so the layout found at the start is put back before
    // the parameters are read.
    plugin.setBusesLayout (original);
}

void printParameters (juce::AudioPluginInstance& plugin)
{
    std::cout << "\nParameters:\n";

    for (auto* p : plugin.getParameters())
    {
        // A parameter that declares no step count reports JUCE's default, a huge number, which is
        // printed below as continuous instead of as a count.
        const auto steps = p->getNumSteps();
        // Takes a normalised value, so 0 and 1 give the texts of the range's two ends, in at most
        // 64 characters.
        const auto text = [p] (float v) { return p->getText (v, 64); };
        std::cout << "  [" << p->getParameterIndex() << "] " << p->getName (64)
                  << "  range " << text (0.0f) << " .. " << text (1.0f)
                  << "  default " << text (p->getDefaultValue())
                  << "  current " << p->getCurrentValueAsText()
                  << (steps == juce::AudioProcessor::getDefaultNumParameterSteps() ? juce::String ("  continuous") : "  steps " + juce::String (steps))
                  << (p->isAutomatable() ? "  automatable" : "") << "\n";
    }
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* toolName = "emberhollow-inspect";
    const char* const usage = "usage: emberhollow-inspect [BUNDLE]\n"
                              "\n"
                              "Loads a VST3 module as a host does and prints what the host sees: identity,\n"
                              "latency and tail once prepared at 44100 Hz, channel layouts and parameters.\n"
                              "BUNDLE defaults to the EmberHollow1.vst3 this build made.\n"
                              "\n"
                              "  --help        print this text and exit\n"
                              "  --version     print the version and exit\n";
    juce::String path;
    if (const auto status = CommandLineReader::readOnlyFile (argc, argv, toolName, usage, path, "BUNDLE", false))
        return *status;

    const auto bundle = path.isEmpty() ? pluginhost::builtBundle() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::ScopedJuceInitialiser_GUI juce;
    // The variable above is named juce too, yet juce::String still resolves, because lookup before
    // :: ignores variables.
    juce::String error;
    juce::PluginDescription description;

    if (! pluginhost::describePlugin (bundle, description, error))
    {
        std::cerr << "emberhollow-inspect: " << error << "\n";
        return 1;
    }

    // Declared after the JUCE initialiser, so the instance is destroyed first, while JUCE is still
    // running.
    auto plugin = pluginhost::loadPlugin (bundle, 44100.0, 512, error);

    if (plugin == nullptr)
    {
        std::cerr << "emberhollow-inspect: cannot load " << bundle.getFullPathName() << ": " << error << "\n";
        return 1;
    }

    // A plug-in knows its latency and tail only once it knows the rate and
    // block size; a host changes its layout only while it is not prepared.
    plugin->prepareToPlay (44100.0, 512);
    printIdentity (description);
    std::cout << "Latency:   " << plugin->getLatencySamples() << " samples\n"
              << "Tail:      " << plugin->getTailLengthSeconds() << " s\n";
    // Has to come before printLayouts, and after the latency and tail have been read.
    plugin->releaseResources();
    printLayouts (*plugin);
    printParameters (*plugin);

    // The index comes from EmberHollow's own parameter table, so it is applied to a plug-in of
    // that name alone; elsewhere it could hit another parameter or none.
    if (plugin->getName() == "EmberHollow")
    {
        auto* type = plugin->getParameters()[indexOf (ReverbParameter::type)];
        std::cout << "\nImpulse responses (\"type\"):\n";

        // Choices count from 1 up to and including impulseResponseCount; normalisedValue turns
        // each into the 0 to 1 form that getText takes.
        for (int value = 1; value <= impulseResponseCount; ++value)
            std::cout << "  " << value << ": " << type->getText (static_cast<float> (normalisedValue (ReverbParameter::type, value)), 64) << "\n";
    }

    return 0;
}
