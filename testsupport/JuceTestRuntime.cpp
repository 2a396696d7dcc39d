// Keeps JUCE's runtime (message manager, shared resources) alive for the whole
// test program, as a host keeps it for its whole session. The CMake target
// emberhollow_juce_test_runtime compiles this file into the program that links it.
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
