/*
 * Modal GTK message boxes and an open-file chooser behind the dialog interface. Every dialog goes
 * through Run, which records it in m_running for the length of its own nested loop. That lets
 * CloseAll answer all open dialogs, innermost first, and make each Run, and any later one, report
 * GTK_RESPONSE_DELETE_EVENT. The parent window is asked of the provider each time a dialog is
 * created. File chooser filters come from a "description|patterns" string parsed by
 * ParseFileFilter.
 */
#include "uDialogsGtk.h"

#include <sstream>

namespace nuvik {

namespace {

constexpr char kFilterSeparator = '|';
constexpr char kPatternSeparator = ';';
constexpr const char* kChooseFileTitle = "열기";
constexpr const char* kOpenLabel = "열기(_O)";
constexpr const char* kCancelLabel = "취소(_C)";
// Modal, and destroyed along with the parent window if that goes first.
constexpr auto kBoxFlags =
    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);

// Empty text gives no parts. A trailing separator yields no trailing empty part, while inner ones
// do ("a;;b" gives "a", "", "b").
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

void AddFilters(GtkFileChooser* chooser, const std::string& filter) {
    for (const auto& entry : ParseFileFilter(filter)) {
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtkFilter, entry.Description.c_str());
        for (const auto& pattern : entry.Patterns) {
            gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtkFilter);  // takes the floating reference
    }
}

// Move and close only: a box is neither maximised nor minimised (asked of the window manager
// once the window exists).
void OnBoxRealize(GtkWidget* widget, gpointer) {
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
        gdk_window_set_functions(window,
                                 static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
        gdk_window_set_decorations(
            window, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE));
    }
}

}  // namespace

GtkWidget* NewMessageBoxWidget(GtkWindow* parent, GtkDialogFlags flags, GtkMessageType type,
                               bool withCancel, const std::string& text,
                               const std::string& caption) {
    // "%s" keeps any '%' in text from being read as a format directive; GTK_BUTTONS_NONE leaves
    // the buttons to the calls below.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, flags, type, GTK_BUTTONS_NONE, "%s", text.c_str());
    // Korean labels whatever the desktop's language.
    if (withCancel) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), kBoxCancelLabel, GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(GTK_DIALOG(dialog), kBoxOkLabel, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    // Above the client window, which keeps itself above the others.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "realize", G_CALLBACK(OnBoxRealize), nullptr);
    return dialog;
}

std::vector<TFileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<TFileFilter> result;
    const auto parts = Split(filter, kFilterSeparator);
    // Items are taken in pairs, and an odd last item has no pattern part and is dropped. For
    // example, "wav|*.wav|Extra" splits into three items, the loop stops at i = 2 because 3 < 3
    // fails, and only "wav" is kept.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter entry{parts[i], {}};
        // Empty patterns are skipped, so "Sounds|;;" has none and that description is dropped.
        for (const auto& pattern : Split(parts[i + 1], kPatternSeparator)) {
            if (!pattern.empty()) {
                entry.Patterns.push_back(pattern);
            }
        }
        if (!entry.Patterns.empty()) {
            result.push_back(std::move(entry));
        }
    }
    return result;
}

gint GtkDialogs::Run(GtkWidget* dialog) {
    // After CloseAll no dialog is run at all; the caller still destroys it.
    if (m_closed) {
        return GTK_RESPONSE_DELETE_EVENT;
    }
    m_running.push_back(GTK_DIALOG(dialog));
    // gtk_dialog_run spins a nested main loop, so other events, and so other dialogs, may be
    // handled before it returns.
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    std::erase(m_running, GTK_DIALOG(dialog));
    // A dialog that was still open when CloseAll ran reports closed, whatever its own response
    // was.
    return m_closed ? GTK_RESPONSE_DELETE_EVENT : response;
}

void GtkDialogs::CloseAll() {
    m_closed = true;
    // Innermost first: each answer ends the loop of that dialog's run.
    const std::vector<GtkDialog*> open(m_running.rbegin(), m_running.rend());
    for (GtkDialog* dialog : open) {
        gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
    }
}

GtkWindow* GtkDialogs::Parent() const {
    // With no provider the dialog has no parent.
    return m_parent ? m_parent() : nullptr;
}

void GtkDialogs::ShowInformation(const std::string& text) {
    GtkWidget* dialog =
        NewMessageBoxWidget(Parent(), kBoxFlags, GTK_MESSAGE_OTHER, false, text, kApplicationTitle);
    Run(dialog);
    gtk_widget_destroy(dialog);
}

bool GtkDialogs::AskOkCancel(const std::string& text, const std::string& caption) {
    // OK is the answer Enter gives, as in any OK/Cancel question box.
    GtkWidget* dialog =
        NewMessageBoxWidget(Parent(), kBoxFlags, GTK_MESSAGE_QUESTION, true, text, caption);
    const gint response = Run(dialog);
    // gtk_dialog_run does not destroy the dialog, so each caller does it after reading the answer.
    gtk_widget_destroy(dialog);
    // Cancel, closing the window and CloseAll all count as false.
    return response == GTK_RESPONSE_OK;
}

std::optional<std::string> GtkDialogs::ChooseFile(const std::string& filter) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        kChooseFileTitle, Parent(), GTK_FILE_CHOOSER_ACTION_OPEN, kCancelLabel, GTK_RESPONSE_CANCEL,
        kOpenLabel, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Local-only, so gtk_file_chooser_get_filename has a local path to return.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    AddFilters(GTK_FILE_CHOOSER(dialog), filter);

    std::optional<std::string> chosen;
    if (Run(dialog) == GTK_RESPONSE_ACCEPT) {
        // Null when no file name is chosen; the path is copied into chosen before the GLib string
        // is freed.
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

}  // namespace nuvik
