// The loader on its own: what it builds, on which thread, which answer wins
// when requests pile up or a stage is built elsewhere, what a failed build
// leaves behind, and where the stages handed back are freed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/ReverbLoader.h"
#include "tests/concurrency/AllocationControl.h"

using namespace emberhollow;

namespace
{
// Short responses keep each build quick.
ConvolutionStage::Settings settingsOf (int type, float length = 0.02f, int quality = 1)
{
    ConvolutionStage::Settings settings;
    settings.setRate = 44100;
    settings.quality = quality;
    settings.type = type;
    settings.length = length;
    settings.channels = 2;
    settings.maximumBlockSize = 256;
    return settings;
}

// Larger than anything the loader allocates for itself, smaller than every
// buffer of a stage.
constexpr std::size_t buildSizedAllocation = 64 * 1024;

// A loader whose settings the test changes, and which notes the thread that
// read them (the one a build runs on). While the test holds the gate, a build
// that has read its settings waits before it goes on.
class ReverbLoaderTest : public ::testing::Test
{
protected:
    ~ReverbLoaderTest() override { setHeld (false); }

    void setHeld (bool hold)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            held = hold;
        }
        gateChanged.notify_all();
    }

    void waitForReads (int count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        gateChanged.wait (lock, [&] { return reads >= count; });
    }

    void set (const ConvolutionStage::Settings& next)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        settings = next;
    }

    std::thread::id buildThread()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lastReader;
    }

    // request() and the wait for its answer, as an offline render does.
    std::unique_ptr<ConvolutionStage> requestAndTake()
    {
        loader.request();
        loader.waitUntilBuilt();
        return loader.takeBuilt();
    }

    std::mutex mutex;
    ConvolutionStage::Settings settings = settingsOf (1);
    std::thread::id lastReader;
    std::condition_variable gateChanged;
    bool held = false;
    int reads = 0;

    ReverbLoader loader { [this] {
        std::unique_lock<std::mutex> lock (mutex);
        lastReader = std::this_thread::get_id();
        ++reads;
        const auto read = settings;
        gateChanged.notify_all();
        gateChanged.wait (lock, [this] { return ! held; });
        return read;
    } };
};
} // namespace

TEST_F (ReverbLoaderTest, ARequestBuildsOnTheWorkerAndItsStageIsTakenOnce)
{
    set (settingsOf (5));
    auto stage = requestAndTake();

    ASSERT_NE (stage, nullptr);
    EXPECT_EQ (stage->getSettings(), settingsOf (5));
    EXPECT_TRUE (loader.isCurrent (*stage));
    EXPECT_NE (buildThread(), std::this_thread::get_id());
    EXPECT_FALSE (loader.isBehind());
    EXPECT_EQ (loader.getBuildCount(), 1);

    EXPECT_EQ (loader.takeBuilt(), nullptr);
}

TEST_F (ReverbLoaderTest, ABurstOfRequestsEndsWithTheLatestSettings)
{
    constexpr int requests = 40;

    // The burst arrives while the first build runs; nobody takes a stage meanwhile.
    setHeld (true);
    set (settingsOf (2));
    loader.request();
    waitForReads (1);

    for (int k = 1; k <= requests; ++k)
    {
        set (settingsOf (1 + k % 30, 0.01f + 0.001f * (float) k));
        loader.request();
    }
    setHeld (false);
    loader.waitUntilBuilt();

    // One more build answers the whole burst, and its stage replaced the
    // overtaken one in the slot.
    auto stage = loader.takeBuilt();
    ASSERT_NE (stage, nullptr);
    EXPECT_EQ (stage->getSettings(), settingsOf (1 + requests % 30, 0.01f + 0.001f * (float) requests));
    EXPECT_EQ (loader.takeBuilt(), nullptr);
    EXPECT_EQ (loader.getBuildCount(), 2);
}

TEST_F (ReverbLoaderTest, AStageBuiltHereSupersedesEveryEarlierRequest)
{
    auto taken = requestAndTake();
    ASSERT_NE (taken, nullptr);

    // Built but not taken yet when the other thread builds its own.
    set (settingsOf (7));
    loader.request();
    loader.waitUntilBuilt();

    auto here = loader.buildHere (settingsOf (9));
    ASSERT_NE (here, nullptr);
    EXPECT_EQ (here->getSettings(), settingsOf (9));

    EXPECT_FALSE (loader.isCurrent (*taken));
    EXPECT_EQ (loader.takeBuilt(), nullptr) << "the untaken stage answered a request buildHere closed";

    // Requests after it are answered by stages that are current again.
    set (settingsOf (11));
    auto next = requestAndTake();
    ASSERT_NE (next, nullptr);
    EXPECT_TRUE (loader.isCurrent (*next));
    EXPECT_EQ (next->getSettings(), settingsOf (11));
}

TEST_F (ReverbLoaderTest, AFailedBuildIsCountedWithItsReasonAndTheNextOneRecovers)
{
    struct Case
    {
        const char* cause;
        ConvolutionStage::Settings settings;
        bool outOfMemory;
        EngineFailure expected;
    };
    const Case cases[] = {
        { "settings no stage can be built for", settingsOf (0), false, EngineFailure::badArgument },
        // A full-length response, so that the stage's buffers are large.
        { "the worker out of memory", settingsOf (3, 1.0f), true, EngineFailure::outOfMemory },
    };

    int failures = 0, builds = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cause);
        set (c.settings);
        {
            std::unique_ptr<FailingAllocations> failing;
            if (c.outOfMemory)
                failing = std::make_unique<FailingAllocations> (buildSizedAllocation);

            EXPECT_EQ (requestAndTake(), nullptr);
        }
        EXPECT_EQ (loader.getFailedBuildCount(), ++failures);
        EXPECT_EQ (loader.getLastFailure(), c.expected);
        EXPECT_EQ (loader.getBuildCount(), builds);
        EXPECT_FALSE (loader.isBehind());

        set (settingsOf (12));
        auto recovered = requestAndTake();
        ASSERT_NE (recovered, nullptr);
        EXPECT_EQ (recovered->getSettings(), settingsOf (12));
        EXPECT_EQ (loader.getBuildCount(), ++builds);
        EXPECT_EQ (loader.getFailedBuildCount(), failures);
    }
}

TEST_F (ReverbLoaderTest, StagesHandedBackAreFreedOnTheWorkerNotTheCaller)
{
    // More stages than the loader has places for: every place has to be
    // emptied by the worker for the later ones to be taken.
    constexpr int stages = 12;
    std::vector<std::unique_ptr<ConvolutionStage>> built;
    for (int k = 0; k < stages; ++k)
        built.push_back (ConvolutionStage::build (settingsOf (1 + k)).stage);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    const long freesBefore = audioThreadFreeCount();
    {
        const AudioThreadScope caller;

        for (auto& stage : built)
        {
            ASSERT_NE (stage, nullptr);
            // retire() leaves the stage with the caller while every place is full.
            while (loader.retire (stage), stage != nullptr)
            {
                ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "the worker never freed a place";
                std::this_thread::yield();
            }
        }
    }

    EXPECT_EQ (audioThreadFreeCount(), freesBefore);
}
