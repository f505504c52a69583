// Hand-over to the main thread: tasks from another thread run on the main thread, in order; the
// poster never waits; nothing runs after shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "uMainThreadDispatcherGLib.h"

namespace nuvik {
namespace {

using namespace std::chrono_literals;
using test::FlushPending;
using test::RunLoopUntil;

constexpr int kTaskCount = 200;
constexpr auto kPosterPatience = 10s;

TEST(DispatcherTest, TasksFromAnotherThreadRunOnTheMainThreadInOrder) {
    GMainThreadDispatcher dispatcher;
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<int> offMainThread{0};

    // The main thread does not iterate its loop until the poster is done: a Post that waited for
    // the main thread would never finish.
    auto poster = std::async(std::launch::async, [&] {
        for (int i = 0; i < kTaskCount; ++i) {
            dispatcher.Post([&, i] {
                if (std::this_thread::get_id() != mainThread) {
                    ++offMainThread;
                }
                order.push_back(i);
            });
        }
    });
    ASSERT_EQ(poster.wait_for(kPosterPatience), std::future_status::ready);
    EXPECT_TRUE(order.empty());

    ASSERT_TRUE(RunLoopUntil([&] { return order.size() == kTaskCount; }));
    EXPECT_EQ(offMainThread, 0);
    for (int i = 0; i < kTaskCount; ++i) {
        ASSERT_EQ(order[i], i);
    }
}

TEST(DispatcherTest, PostOnTheMainThreadRunsLaterNotInline) {
    GMainThreadDispatcher dispatcher;
    std::vector<int> order;
    dispatcher.Post([&] {
        order.push_back(1);
        dispatcher.Post([&] { order.push_back(3); });
        order.push_back(2);
    });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(RunLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatcherTest, AThrowingTaskDoesNotStopTheOnesAfterIt) {
    GMainThreadDispatcher dispatcher;
    bool laterRan = false;
    dispatcher.Post([] { throw std::runtime_error("task failure"); });
    dispatcher.Post([&] { laterRan = true; });
    ASSERT_TRUE(RunLoopUntil([&] { return laterRan; }));
}

TEST(DispatcherTest, NothingRunsAfterShutdownOrDestruction) {
    int ran = 0;
    {
        GMainThreadDispatcher dispatcher;
        dispatcher.Post([&] { ++ran; });  // queued, then dropped by Shutdown
        dispatcher.Shutdown();
        dispatcher.Post([&] { ++ran; });
        FlushPending();
        EXPECT_EQ(ran, 0);
    }
    {
        auto dispatcher = std::make_unique<GMainThreadDispatcher>();
        dispatcher->Post([&] { ++ran; });
        dispatcher.reset();  // its idle source is still pending
        FlushPending();
        EXPECT_EQ(ran, 0);
    }
}

TEST(DispatcherTest, PostingRacesWithShutdownSafely) {
    std::atomic<int> ran{0};
    auto dispatcher = std::make_unique<GMainThreadDispatcher>();
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop) {
            dispatcher->Post([&] { ++ran; });
        }
    });
    RunLoopUntil([&] { return ran > 10; });
    dispatcher->Shutdown();
    const int ranAtShutdown = ran;
    FlushPending();
    stop = true;
    poster.join();
    FlushPending();
    EXPECT_EQ(ran, ranAtShutdown);
    dispatcher.reset();
}

}  // namespace
}  // namespace nuvik
