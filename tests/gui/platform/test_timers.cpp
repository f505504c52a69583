// Main-loop timers: counts and ordering against a second timer, never durations.
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestSupport.h"
#include "uTimerGLib.h"

namespace nuvik {
namespace {

using namespace std::chrono_literals;
using test::RunLoopUntil;

// Each test owns one GTimerFactory, and every timer it makes comes from it. The tests judge timing
// by counting ticks of a second timer, never by measuring time.
class TimerTest : public ::testing::Test {
protected:
    // Passes the interval and handler to the factory unchanged. The caller owns the timer through
    // the returned unique_ptr.
    std::unique_ptr<ITimer> Make(std::chrono::milliseconds interval, std::function<void()> fn) {
        return m_factory.CreateTimer(interval, std::move(fn));
    }
    GTimerFactory m_factory;
};

TEST_F(TimerTest, StartsDisabledThenFiresRepeatedlyUntilDisabled) {
    int fired = 0;
    auto timer = Make(10ms, [&] { ++fired; });
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 10ms);

    // Five ticks of the 5 ms reference span at least 25 ms of loop. That is room for two 10 ms
    // periods if the never-enabled timer were running anyway.
    int referenceTicks = 0;
    auto reference = Make(5ms, [&] { ++referenceTicks; });
    reference->SetEnabled(true);
    ASSERT_TRUE(RunLoopUntil([&] { return referenceTicks >= 5; }));
    EXPECT_EQ(fired, 0) << "a timer that was never enabled fired";

    timer->SetEnabled(true);
    EXPECT_TRUE(timer->Enabled());
    ASSERT_TRUE(RunLoopUntil([&] { return fired >= 3; }));
    timer->SetEnabled(false);
    EXPECT_FALSE(timer->Enabled());
    const int firedWhenDisabled = fired;
    // The count restarts from zero, so ten more reference ticks (at least 50 ms, five 10 ms
    // periods) must pass with the disabled timer silent.
    referenceTicks = 0;
    ASSERT_TRUE(RunLoopUntil([&] { return referenceTicks >= 10; }));
    EXPECT_EQ(fired, firedWhenDisabled);
}

TEST_F(TimerTest, EnablingARunningTimerKeepsItsPeriod) {
    // The slow timer is enabled again at every fast tick; were that a restart, it would never fire.
    int slowFired = 0;
    auto slow = Make(60ms, [&] { ++slowFired; });
    int fastTicks = 0;
    auto fast = Make(10ms, [&] {
        ++fastTicks;
        slow->SetEnabled(true);
    });
    slow->SetEnabled(true);
    fast->SetEnabled(true);
    // The result is not asserted here, so the EXPECT below reports the tick count. Sixty 10 ms
    // ticks are about ten slow periods, enough for one slow firing unless re-enabling restarts the
    // period.
    RunLoopUntil([&] { return slowFired > 0 || fastTicks >= 60; });
    EXPECT_GE(slowFired, 1) << "fast ticks: " << fastTicks;
}

TEST_F(TimerTest, DisablingAndEnablingStartsANewPeriod) {
    // The slow timer is disabled and enabled at every fast tick, far inside its period: it never
    // gets to fire.
    int slowFired = 0;
    // Thirty 20 ms fast ticks are about 600 ms, longer than the 500 ms period. Without the restart
    // on each fast tick the slow timer would fire at least once.
    auto slow = Make(500ms, [&] { ++slowFired; });
    int fastTicks = 0;
    auto fast = Make(20ms, [&] {
        ++fastTicks;
        slow->SetEnabled(false);
        slow->SetEnabled(true);
    });
    slow->SetEnabled(true);
    fast->SetEnabled(true);
    ASSERT_TRUE(RunLoopUntil([&] { return fastTicks >= 30; }));
    EXPECT_EQ(slowFired, 0);
    EXPECT_TRUE(slow->Enabled());
}

// Each handler acts on its own timer from inside its own callback: one disables it, one destroys
// it, and one disables and enables it.
TEST_F(TimerTest, HandlerMayDisableReEnableOrDestroyItsOwnTimer) {
    int oneShotFired = 0;
    // The pointer is declared before Make because the handler captures it by reference and must
    // reach the timer it belongs to.
    std::unique_ptr<ITimer> oneShot;
    oneShot = Make(5ms, [&] {
        ++oneShotFired;
        oneShot->SetEnabled(false);
    });

    int selfDestroyedFired = 0;
    std::unique_ptr<ITimer> selfDestroyed;
    selfDestroyed = Make(5ms, [&] {
        ++selfDestroyedFired;
        selfDestroyed.reset();
    });

    int restartedFired = 0;
    std::unique_ptr<ITimer> restarted;
    restarted = Make(5ms, [&] {
        ++restartedFired;
        restarted->SetEnabled(false);
        restarted->SetEnabled(true);
    });

    int referenceTicks = 0;
    auto reference = Make(10ms, [&] { ++referenceTicks; });
    oneShot->SetEnabled(true);
    selfDestroyed->SetEnabled(true);
    restarted->SetEnabled(true);
    reference->SetEnabled(true);
    // Ten 10 ms reference ticks give the 5 ms one-shot and self-destroyed timers many chances to
    // fire a second time if they were still live.
    ASSERT_TRUE(RunLoopUntil([&] { return referenceTicks >= 10 && restartedFired >= 3; }));

    EXPECT_EQ(oneShotFired, 1);
    EXPECT_FALSE(oneShot->Enabled());
    EXPECT_EQ(selfDestroyedFired, 1);
    EXPECT_EQ(selfDestroyed, nullptr);
    EXPECT_TRUE(restarted->Enabled());
}

// The timer is destroyed before the loop ever runs, so its destructor alone has to cancel the
// pending firing.
TEST_F(TimerTest, DestroyingAnEnabledTimerStopsIt) {
    int fired = 0;
    auto timer = Make(5ms, [&] { ++fired; });
    timer->SetEnabled(true);
    timer.reset();
    int referenceTicks = 0;
    auto reference = Make(10ms, [&] { ++referenceTicks; });
    reference->SetEnabled(true);
    ASSERT_TRUE(RunLoopUntil([&] { return referenceTicks >= 5; }));
    EXPECT_EQ(fired, 0);
}

// Three counts mean the timer fired again after two handlers threw. The exception must not end the
// loop or stop the timer.
TEST_F(TimerTest, AThrowingHandlerKeepsTheTimerRunning) {
    int fired = 0;
    auto timer = Make(5ms, [&] {
        ++fired;
        throw std::runtime_error("handler failure");
    });
    timer->SetEnabled(true);
    ASSERT_TRUE(RunLoopUntil([&] { return fired >= 3; }));
}

}  // namespace
}  // namespace nuvik
