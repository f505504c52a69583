/*
 * Shows a GTK progress window while an update runs on a worker thread. The worker's progress and
 * result travel to the GTK main loop as heap-allocated posts through g_idle_add, and the main loop
 * shows and frees them, so widgets are touched only on the main thread. ThrottledProgress passes
 * on only changes of text or whole percent. After the result, a success closes itself after a
 * delay and a failure shows a close button; Close quits the main loop, which lets RunWithWindow
 * join the worker and return the result.
 */
#include "UpdateWindow.h"

#include <memory>
#include <thread>

#include "uLog.h"

namespace nuvik {
namespace {

constexpr int kWindowWidth = 380;
constexpr int kBorder = 16;
constexpr int kSpacing = 10;
constexpr const char* kCloseLabel = "닫기";
constexpr double kPercent = 100.0;

// One report on its way from the worker to the main loop.
struct ProgressPost {
    UpdateWindow* Window;
    std::string Text;
    double Fraction;
};

struct ResultPost {
    UpdateWindow* Window;
    UpdateResult Result;
};

gboolean DeliverProgress(gpointer data) {
    // The unique_ptr frees the post made in PostProgress, and G_SOURCE_REMOVE makes each post run
    // once.
    std::unique_ptr<ProgressPost> post(static_cast<ProgressPost*>(data));
    post->Window->ShowProgress(post->Text, post->Fraction);
    return G_SOURCE_REMOVE;
}

gboolean DeliverResult(gpointer data) {
    std::unique_ptr<ResultPost> post(static_cast<ResultPost*>(data));
    post->Window->ShowResult(post->Result);
    return G_SOURCE_REMOVE;
}

GtkWidget* WrappingLabel() {
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    return label;
}

// Passes on a report only when the text or the whole percent changes: unpacking reports every
// file, and the window needs no more than a hundred steps.
class ThrottledProgress {
public:
    explicit ThrottledProgress(UpdateWindow& window) : m_window(window) {}

    void operator()(UpdateStep, std::string_view text, double fraction) {
        // Truncated: 0.456 and 0.459 both give 45, so the second report with the same text is
        // dropped.
        const int percent = static_cast<int>(fraction * kPercent);
        if (text == m_lastText && percent == m_lastPercent) {
            return;
        }
        // Only text changes are logged, so each step reaches the log once however many percent
        // updates it sends.
        if (text != m_lastText) {
            WriteLog("Update: " + std::string(text));
        }
        m_lastText = text;
        m_lastPercent = percent;
        m_window.PostProgress(text, fraction);
    }

private:
    UpdateWindow& m_window;
    std::string m_lastText;
    int m_lastPercent = -1;
};

}  // namespace

UpdateWindow::UpdateWindow(std::chrono::milliseconds closeAfterSuccess)
    : m_closeAfterSuccess(closeAfterSuccess) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Takes a reference of its own, released in the destructor after gtk_widget_destroy.
    g_object_ref_sink(m_window);
    gtk_window_set_title(GTK_WINDOW(m_window), kUpdateWindowTitle);
    gtk_window_set_default_size(GTK_WINDOW(m_window), kWindowWidth, -1);
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(m_window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(m_window), kBorder);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDeleteEvent), this);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
    m_step = WrappingLabel();
    m_bar = gtk_progress_bar_new();
    m_result = WrappingLabel();
    m_close = gtk_button_new_with_label(kCloseLabel);
    gtk_widget_set_halign(m_close, GTK_ALIGN_END);
    g_signal_connect(m_close, "clicked", G_CALLBACK(OnCloseClicked), this);
    gtk_box_pack_start(GTK_BOX(box), m_step, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), m_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), m_result, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), m_close, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), box);
    // Shown on the box, not the window, so the window stays hidden until Show; the result line and
    // button then stay hidden until ShowResult.
    gtk_widget_show_all(box);
    gtk_widget_hide(m_result);
    gtk_widget_hide(m_close);
}

UpdateWindow::~UpdateWindow() {
    // A pending close timer is removed so it cannot fire on a destroyed object.
    if (m_closeTimer) {
        g_source_remove(m_closeTimer);
    }
    gtk_widget_destroy(m_window);
    g_object_unref(m_window);
}

void UpdateWindow::PostProgress(std::string_view text, double fraction) {
    // Called on the worker thread: only g_idle_add is used there, and the widgets are changed
    // later in DeliverProgress on the main loop.
    g_idle_add(DeliverProgress, new ProgressPost{this, std::string(text), fraction});
}

void UpdateWindow::PostResult(UpdateResult result) {
    g_idle_add(DeliverResult, new ResultPost{this, std::move(result)});
}

void UpdateWindow::Show() {
    gtk_widget_show(m_window);
}

void UpdateWindow::ShowProgress(const std::string& text, double fraction) {
    // Progress still queued or arriving after the result must not overwrite it.
    if (m_finished) {
        return;
    }
    gtk_label_set_text(GTK_LABEL(m_step), text.c_str());
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_bar), CLAMP(fraction, 0.0, 1.0));
}

// The result line replaces the step: a failure must not sit under a step that reads as done.
void UpdateWindow::ShowResult(const UpdateResult& result) {
    m_finished = true;
    gtk_widget_hide(m_step);
    gtk_label_set_text(GTK_LABEL(m_result), result.UserMessage.c_str());
    gtk_widget_show(m_result);
    if (result.Succeeded) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_bar), 1.0);
        // The timer id is kept so the destructor can remove the timer if the window goes away
        // first.
        m_closeTimer =
            g_timeout_add(static_cast<guint>(m_closeAfterSuccess.count()), OnCloseTimer, this);
        return;
    }
    gtk_widget_show(m_close);
    gtk_widget_grab_focus(m_close);
}

void UpdateWindow::Close() {
    // Closing is refused before a result and happens at most once.
    if (!m_finished || m_closed) {
        return;
    }
    m_closed = true;
    gtk_widget_hide(m_window);
    // gtk_main_quit is only called inside a running gtk_main.
    if (gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

std::string UpdateWindow::StepText() const {
    // A hidden label reads as empty, matching what the user sees.
    return gtk_widget_get_visible(m_step) ? gtk_label_get_text(GTK_LABEL(m_step)) : "";
}

double UpdateWindow::Fraction() const {
    return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(m_bar));
}

std::string UpdateWindow::ResultText() const {
    return gtk_widget_get_visible(m_result) ? gtk_label_get_text(GTK_LABEL(m_result)) : "";
}

bool UpdateWindow::CanClose() const {
    return gtk_widget_get_visible(m_close);
}

// The window cannot be closed while files are being replaced; once the result is there, closing
// it ends the updater.
gboolean UpdateWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<UpdateWindow*>(self)->Close();
    // Returning TRUE stops GTK from destroying the window; Close hides it instead, and only once a
    // result is shown.
    return TRUE;
}

void UpdateWindow::OnCloseClicked(GtkButton*, gpointer self) {
    static_cast<UpdateWindow*>(self)->Close();
}

gboolean UpdateWindow::OnCloseTimer(gpointer self) {
    auto* window = static_cast<UpdateWindow*>(self);
    // Zeroed because returning G_SOURCE_REMOVE ends the source; the destructor must not remove it
    // again.
    window->m_closeTimer = 0;
    window->Close();
    return G_SOURCE_REMOVE;
}

UpdateResult RunWithWindow(const UpdateWork& work, std::chrono::milliseconds closeAfterSuccess) {
    UpdateWindow window(closeAfterSuccess);
    window.Show();
    UpdateResult result;
    // The worker holds window and result by reference; both outlive it because join comes before
    // return.
    std::thread worker([&] {
        ThrottledProgress progress(window);
        try {
            // std::ref passes the throttle by reference, so its last text and percent persist
            // across calls.
            result = work(std::ref(progress));
        } catch (const std::exception& error) {
            result = UpdateResult{false, UpdateFailure::Internal,
                                  UserMessageFor(UpdateFailure::Internal), error.what()};
        }
        // The main loop quits only through Close, which needs the result shown, so gtk_main
        // returns only after this post is delivered.
        window.PostResult(result);
    });
    gtk_main();
    // result is read only after the join, so the worker's write to it is finished.
    worker.join();
    return result;
}

}  // namespace nuvik
