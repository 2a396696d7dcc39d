/*
 * Loads the built plug-in and converts its state between two forms: the host's block, which
 * saveState returns, and the module's own part, which componentState takes out and
 * hostStateWithComponent wraps again. A failed load or lookup records a test failure but still
 * returns, with null or an empty block, so callers must check the result before using it.
 */
#include "HostedFixture.h"

#include "Vst3HostState.h"

std::unique_ptr<juce::AudioPluginInstance> HostedPluginTest::load (double rate, int block)
{
    juce::String error;
    auto plugin = pluginhost::loadPlugin (pluginhost::builtBundle(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

juce::AudioProcessorParameter* HostedPluginTest::parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // Names are asked for at no more than 100 characters, and the first match wins.
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;

    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

juce::MemoryBlock HostedPluginTest::saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

std::vector<float> HostedPluginTest::parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

juce::MemoryBlock HostedPluginTest::componentState (const juce::MemoryBlock& hostState)
{
    const auto component = vst3hoststate::componentStateOf (hostState);
    if (! component)
    {
        ADD_FAILURE() << "host state without a component section";
        return {};
    }
    return *component;
}

juce::MemoryBlock HostedPluginTest::hostStateWithComponent (const juce::MemoryBlock& component)
{
    return vst3hoststate::wrap (component);
}
