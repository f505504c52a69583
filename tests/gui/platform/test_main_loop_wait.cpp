// Waiting for slow work with the main loop going on: events run meanwhile (the program stays
// responsive), waits nest, and abandoning asks every running work to give up.
#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "uMainLoopWaitGLib.h"

namespace nuvik {
namespace {

using namespace std::chrono_literals;

// 300 ms of work at a 20 ms tick allows about 15 ticks during the wait; the first test requires
// only 3.
constexpr auto kWorkTime = 300ms;
constexpr guint kTickMs = 20;

gboolean CountTick(gpointer data) {
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
}

TEST(MainLoopWaitTest, EventsRunWhileTheWorkRunsAside) {
    GMainLoopWait wait;
    int ticks = 0;
    const guint source = g_timeout_add(kTickMs, CountTick, &ticks);
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    // RunAside returns only when the work ends, yet the timer source keeps counting meanwhile.
    wait.RunAside([&](const std::atomic<bool>&) {
        workThread = std::this_thread::get_id();
        std::this_thread::sleep_for(kWorkTime);
    });
    g_source_remove(source);
    EXPECT_NE(workThread, mainThread);
    EXPECT_GE(ticks, 3);  // the loop went on; a blocked caller would have seen none
    EXPECT_EQ(wait.Pending(), 0);
}

// Carries the wait into the timer callback and reports whether the inner wait came back.
struct NestedStart {
    GMainLoopWait* wait;
    bool innerDone = false;
};

gboolean StartInnerWait(gpointer data) {
    auto* nested = static_cast<NestedStart*>(data);
    // Started from inside the outer wait's loop at 20 ms; its 50 ms ends well within the outer 300
    // ms, and the outer call cannot return before this nested one has.
    nested->wait->RunAside([](const std::atomic<bool>&) { std::this_thread::sleep_for(50ms); });
    nested->innerDone = true;
    return G_SOURCE_REMOVE;
}

TEST(MainLoopWaitTest, WaitsNestAndFailuresReachTheCaller) {
    GMainLoopWait wait;
    NestedStart nested{&wait};
    g_timeout_add(kTickMs, StartInnerWait, &nested);
    wait.RunAside([](const std::atomic<bool>&) { std::this_thread::sleep_for(kWorkTime); });
    EXPECT_TRUE(nested.innerDone);
    // An exception thrown by the work comes back out of RunAside on the caller's thread.
    EXPECT_THROW(wait.RunAside([](const std::atomic<bool>&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(wait.Pending(), 0);
}

gboolean Abandon(gpointer data) {
    static_cast<GMainLoopWait*>(data)->AbandonAll();
    return G_SOURCE_REMOVE;
}

TEST(MainLoopWaitTest, AbandonAsksRunningAndLaterWorkToGiveUp) {
    GMainLoopWait wait;
    g_timeout_add(kTickMs, Abandon, &wait);
    bool sawAbandon = false;
    // The 10-second deadline bounds the loop should the flag never be set; polling every 5 ms
    // notices it soon after the 20 ms timer.
    wait.RunAside([&](const std::atomic<bool>& abandon) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!abandon && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        sawAbandon = abandon;
    });
    EXPECT_TRUE(sawAbandon);
    bool laterAbandoned = false;
    // Work started after AbandonAll sees the flag already set.
    wait.RunAside([&](const std::atomic<bool>& abandon) { laterAbandoned = abandon; });
    EXPECT_TRUE(laterAbandoned);
}

}  // namespace
}  // namespace nuvik
