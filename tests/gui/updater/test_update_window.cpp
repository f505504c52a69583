// The updater's window: reports from a worker thread reach it through the main loop, the result
// is shown, and it closes by itself only after a success.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "UpdateWindow.h"

namespace nuvik {
namespace {

using namespace std::chrono_literals;

// Each window gets this value; the failure test pumps for four times it (200 ms) to show that a
// failure does not close the window by itself.
constexpr auto kShortClose = 50ms;
// Period of the TryCloseWindows timer; each tick is one close attempt.
constexpr guint kTryCloseEveryMs = 30;
constexpr auto kPumpLimit = 5s;

// Runs the main loop until nothing is pending or condition holds.
template <typename Condition>
bool PumpUntil(Condition condition) {
    // Each pass runs at most one pending event without blocking, then sleeps 1 ms so the loop does
    // not spin; the condition is checked once more at the end, so a result that arrives at the
    // deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + kPumpLimit;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

// The log reason "checksum mismatch" is what the RunWithWindow test expects to come back
// unchanged.
UpdateResult Failed() {
    return UpdateResult{false, UpdateFailure::Damaged, UserMessageFor(UpdateFailure::Damaged),
                        "checksum mismatch"};
}

// Asks every updater window to close, as the window manager's close button would.
gboolean TryCloseWindows(gpointer attempts) {
    // The count lets the worker thread see that the main loop keeps firing this timer while the
    // work runs.
    ++*static_cast<std::atomic<int>*>(attempts);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        if (title && std::string(title) == kUpdateWindowTitle) {
            gtk_window_close(GTK_WINDOW(item->data));
        }
    }
    g_list_free(windows);
    // The timer keeps firing until the test removes it by its user data.
    return G_SOURCE_CONTINUE;
}

TEST(UpdateWindowTest, ReportsFromAnotherThreadArriveInOrderAndAFailureWaitsForClose) {
    UpdateWindow window(kShortClose);
    window.Show();
    std::thread worker([&] {
        window.PostProgress(StepText(UpdateStep::Download), 0.1);
        window.PostProgress(StepText(UpdateStep::Unpack), 0.5);
    });
    // The worker is joined before any pumping, so both reports are already queued; showing Unpack
    // with 0.5 proves they ran in the order they were posted.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return window.StepText() == StepText(UpdateStep::Unpack); }));
    EXPECT_DOUBLE_EQ(window.Fraction(), 0.5);
    EXPECT_EQ(window.ResultText(), "");
    EXPECT_FALSE(window.CanClose());

    window.PostResult(Failed());
    ASSERT_TRUE(PumpUntil([&] { return !window.ResultText().empty(); }));
    EXPECT_EQ(window.ResultText(), UserMessageFor(UpdateFailure::Damaged));
    EXPECT_EQ(window.StepText(), "") << "only the failure's sentence is left";
    EXPECT_TRUE(window.CanClose());
    // A failure stays on screen until the user closes it.
    const auto waited = std::chrono::steady_clock::now() + kShortClose * 4;
    PumpUntil([&] { return std::chrono::steady_clock::now() >= waited; });
    EXPECT_FALSE(window.IsClosed());
    window.Close();
    EXPECT_TRUE(window.IsClosed());
}

TEST(UpdateWindowTest, SuccessShowsItsLineAndClosesByItself) {
    UpdateWindow window(kShortClose);
    window.Show();
    window.PostResult(UpdateResult{true, UpdateFailure::Internal,
                                   "누리보를 3.0.1 버전으로 업데이트했습니다.", ""});
    // Only a success ends with the window closed by itself, at a full bar and with nothing left to
    // close.
    ASSERT_TRUE(PumpUntil([&] { return window.IsClosed(); }));
    EXPECT_EQ(window.ResultText(), "누리보를 3.0.1 버전으로 업데이트했습니다.");
    EXPECT_DOUBLE_EQ(window.Fraction(), 1.0);
    EXPECT_FALSE(window.CanClose());
}

// The work can only end when the main loop keeps running beside it; the window cannot be closed
// while the work runs, and closes once the failure is shown.
TEST(RunWithWindowTest, WorkRunsBesideTheMainLoopAndTheWindowClosesOnlyAfterTheResult) {
    std::promise<void> loopRan;
    std::atomic<int> closeAttemptsWhileWorking{0};
    bool loopStillRan = false;
    std::atomic<int> attempts{0};
    // Every 30 ms the timer tries to close the window, as a user pressing the close button would.
    g_timeout_add(kTryCloseEveryMs, TryCloseWindows, &attempts);
    // This idle callback runs only once the main loop is running inside RunWithWindow; the work
    // blocks on it, so the work can finish only if the loop runs beside it.
    g_idle_add(
        [](gpointer promise) {
            static_cast<std::promise<void>*>(promise)->set_value();
            return G_SOURCE_REMOVE;
        },
        &loopRan);

    const UpdateResult result = RunWithWindow(
        [&](const UpdateProgress& progress) {
            progress(UpdateStep::Download, StepText(UpdateStep::Download), 0.2);
            loopRan.get_future().wait();
            // Waits for three more close attempts made while the work is still running.
            const int before = attempts;
            while (attempts < before + 3) {
                std::this_thread::sleep_for(10ms);
            }
            closeAttemptsWhileWorking = attempts - before;
            g_idle_add(
                [](gpointer flag) {
                    *static_cast<bool*>(flag) = gtk_main_level() > 0;
                    return G_SOURCE_REMOVE;
                },
                &loopStillRan);
            return Failed();
        },
        kShortClose);

    // Removed because attempts is a local variable and the timer would otherwise go on firing into
    // later tests.
    g_source_remove_by_user_data(&attempts);
    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.LogReason, "checksum mismatch");
    EXPECT_GE(closeAttemptsWhileWorking.load(), 3);
    EXPECT_TRUE(loopStillRan) << "the window was closed while the work ran";
}

TEST(RunWithWindowTest, WorkThatThrowsEndsAsAFailure) {
    std::atomic<int> attempts{0};
    // The close timer stands in for the user who closes the failure window, so RunWithWindow can
    // return.
    g_timeout_add(kTryCloseEveryMs, TryCloseWindows, &attempts);
    const UpdateResult result = RunWithWindow(
        [](const UpdateProgress&) -> UpdateResult { throw std::runtime_error("broken"); },
        kShortClose);
    g_source_remove_by_user_data(&attempts);
    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Failure, UpdateFailure::Internal);
    // The exception's message becomes the log reason, and its failure kind is Internal.
    EXPECT_EQ(result.LogReason, "broken");
}

}  // namespace
}  // namespace nuvik
