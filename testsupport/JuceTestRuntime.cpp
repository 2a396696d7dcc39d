// Keeps JUCE's runtime (message manager, shared resources) alive for the whole
// test program, as a host keeps it for its whole session. Compile this file into
// every test program whose tests create processors or load the plug-in.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
class JuceRuntime : public ::testing::Environment
{
public:
    void SetUp() override { runtime = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { runtime.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> runtime;
};

const auto* const juceRuntime = ::testing::AddGlobalTestEnvironment (new JuceRuntime());
} // namespace
