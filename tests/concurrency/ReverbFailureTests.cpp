// A build that fails says why, keeps the reverb that runs, and shows in the
// engine status; the next build after the cause has gone succeeds. Memory runs
// out through the program's own operator new (AllocationControl.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "plugin/PluginProcessor.h"
#include "tests/concurrency/AllocationControl.h"
#include "testsupport/ParameterAccess.h"

using namespace emberhollow;

namespace
{
// Larger than any buffer of the processor's own calls, smaller than every
// response a build prepares.
constexpr std::size_t buildSizedAllocation = 64 * 1024;

class FailedBuildTest : public ::testing::Test
{
protected:
    static constexpr double rate = 44100.0;
    static constexpr int block = 256;

    EmberHollowReverbAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;

    void prepare()
    {
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }

    // A block of clicks at mix 1: true when any wet sound came out.
    bool processClicksHearsReverb()
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, 0, 1.0f);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 1; i < block; ++i)
                if (buffer.getSample (c, i) != 0.0f)
                    return true;
        return false;
    }

    // The response starts some blocks after its click.
    bool hearsReverbWithinBlocks (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            if (processClicksHearsReverb())
                return true;
        return false;
    }

    // Processes blocks until the worker has answered every request (at most 30 s).
    void processUntil (const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! done())
        {
            ASSERT_LT (std::chrono::steady_clock::now(), deadline);
            processClicksHearsReverb();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
};
} // namespace

TEST_F (FailedBuildTest, AWorkerOutOfMemoryKeepsTheRunningReverbAndRecovers)
{
    parameteraccess::setValue (processor, ReverbParameter::mix, 1.0f);
    prepare();
    ASSERT_TRUE (processor.getEngineStatus().installed);
    ASSERT_EQ (processor.getEngineStatus().failedBuilds, 0);
    ASSERT_EQ (processor.getEngineStatus().lastFailure, EngineFailure::none);

    {
        FailingAllocations outOfMemory (buildSizedAllocation);
        parameteraccess::setValue (processor, ReverbParameter::type, 17.0f);
        processUntil ([this] { return processor.getEngineStatus().failedBuilds > 0; });
    }

    // Still the first response, and still heard.
    auto status = processor.getEngineStatus();
    EXPECT_EQ (status.lastFailure, EngineFailure::outOfMemory);
    EXPECT_EQ (status.buildCount, 0) << "a failed build is no build";
    EXPECT_EQ (status.settings.type, 1);
    EXPECT_TRUE (hearsReverbWithinBlocks (20));

    // Memory is back: the next change builds and installs.
    parameteraccess::setValue (processor, ReverbParameter::type, 18.0f);
    processUntil ([this] { return processor.getEngineStatus().settings.type == 18; });
    status = processor.getEngineStatus();
    EXPECT_EQ (status.buildCount, 1);
    EXPECT_EQ (status.failedBuilds, 1);
    EXPECT_EQ (status.lastFailure, EngineFailure::outOfMemory) << "the last failure stays on record";
    EXPECT_TRUE (hearsReverbWithinBlocks (20));
}

TEST_F (FailedBuildTest, APrepareWithoutMemoryPassesDryUntilABuildSucceeds)
{
    parameteraccess::setValue (processor, ReverbParameter::mix, 1.0f);
    {
        // prepareToPlay builds on the test's own thread: make it fail there too.
        FailingAllocations outOfMemory (buildSizedAllocation);
        std::thread host ([this] { prepare(); });
        host.join();
    }

    auto status = processor.getEngineStatus();
    EXPECT_FALSE (status.installed);
    EXPECT_EQ (status.failedBuilds, 1);
    EXPECT_EQ (status.lastFailure, EngineFailure::outOfMemory);
    // The wet path runs unconvolved: a click comes out as a click.
    EXPECT_FALSE (hearsReverbWithinBlocks (20));
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);

    parameteraccess::setValue (processor, ReverbParameter::length, 0.3f);
    processUntil ([this] { return processor.getEngineStatus().installed; });
    EXPECT_EQ (processor.getEngineStatus().settings.length, parameteraccess::valueOf (processor, ReverbParameter::length));
    EXPECT_TRUE (hearsReverbWithinBlocks (20));
}

TEST (StageBuild, SettingsNoStageCanBeBuiltForAreABadArgument)
{
    const ConvolutionStage::Settings good { 48000, 2, 5, 0.2f, 2, 256, nullptr };
    ASSERT_TRUE (ConvolutionStage::build (good).result);

    const struct
    {
        const char* what;
        void (*spoil) (ConvolutionStage::Settings&);
    } cases[] = {
        { "unknown set rate", [] (ConvolutionStage::Settings& s) { s.setRate = 96000; } },
        { "quality 0", [] (ConvolutionStage::Settings& s) { s.quality = 0; } },
        { "type 39", [] (ConvolutionStage::Settings& s) { s.type = impulseResponseCount + 1; } },
        { "length 0", [] (ConvolutionStage::Settings& s) { s.length = 0.0f; } },
        { "length not a number", [] (ConvolutionStage::Settings& s) { s.length = std::nanf (""); } },
        { "three channels", [] (ConvolutionStage::Settings& s) { s.channels = 3; } },
        { "no call size", [] (ConvolutionStage::Settings& s) { s.maximumBlockSize = 0; } },
    };

    for (const auto& c : cases)
    {
        auto settings = good;
        c.spoil (settings);
        const auto built = ConvolutionStage::build (settings);
        EXPECT_EQ (built.result, EngineFailure::badArgument) << c.what;
        EXPECT_EQ (built.stage, nullptr) << c.what;
    }
}
