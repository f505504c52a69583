// The updater's small window: the current step, a progress bar, and at the end either a success
// line (the window then closes by itself) or the failure's sentence with a close button. The
// update runs on a worker thread; everything it reports reaches the window through the main loop,
// so the window never waits for the work.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "UpdateRun.h"

namespace nuvik {

inline constexpr const char* kUpdateWindowTitle = "누리보 업데이트";
inline constexpr std::chrono::milliseconds kCloseAfterSuccess{2000};

class UpdateWindow {
public:
    explicit UpdateWindow(std::chrono::milliseconds closeAfterSuccess = kCloseAfterSuccess);
    ~UpdateWindow();
    UpdateWindow(const UpdateWindow&) = delete;
    UpdateWindow& operator=(const UpdateWindow&) = delete;

    // Any thread: hand a report over to the main loop.
    void PostProgress(std::string_view text, double fraction);
    void PostResult(UpdateResult result);

    // Main loop only.
    void Show();
    void ShowProgress(const std::string& text, double fraction);
    void ShowResult(const UpdateResult& result);
    // Closes the window once the result is shown; the main loop is ended with it.
    void Close();
    bool IsClosed() const { return m_closed; }

    // What the window shows, for tests.
    std::string StepText() const;
    double Fraction() const;
    std::string ResultText() const;
    bool CanClose() const;

private:
    static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static void OnCloseClicked(GtkButton*, gpointer self);
    static gboolean OnCloseTimer(gpointer self);

    GtkWidget* m_window = nullptr;
    GtkWidget* m_step = nullptr;
    GtkWidget* m_bar = nullptr;
    GtkWidget* m_result = nullptr;
    GtkWidget* m_close = nullptr;
    std::chrono::milliseconds m_closeAfterSuccess;
    guint m_closeTimer = 0;
    bool m_finished = false;
    bool m_closed = false;
};

// Runs work on a worker thread behind an UpdateWindow and the GTK main loop (gtk_init done);
// returns the work's result once the window has closed.
using UpdateWork = std::function<UpdateResult(const UpdateProgress& progress)>;
UpdateResult RunWithWindow(const UpdateWork& work,
                           std::chrono::milliseconds closeAfterSuccess = kCloseAfterSuccess);

}  // namespace nuvik
