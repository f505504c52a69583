#include "uDialogsGtk.h"

#include <sstream>

namespace nuvik {

namespace {

constexpr char kFilterSeparator = '|';
constexpr char kPatternSeparator = ';';
constexpr const char* kChooseFileTitle = "열기";
constexpr const char* kOpenLabel = "열기(_O)";
constexpr const char* kCancelLabel = "취소(_C)";
constexpr auto kBoxFlags =
    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);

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

}  // namespace

std::vector<TFileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<TFileFilter> result;
    const auto parts = Split(filter, kFilterSeparator);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter entry{parts[i], {}};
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
    if (m_closed) {
        return GTK_RESPONSE_DELETE_EVENT;
    }
    m_running.push_back(GTK_DIALOG(dialog));
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    std::erase(m_running, GTK_DIALOG(dialog));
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
    return m_parent ? m_parent() : nullptr;
}

GtkWidget* GtkDialogs::NewMessageBox(GtkMessageType type, GtkButtonsType buttons,
                                     const std::string& text, const std::string& caption) const {
    GtkWidget* dialog =
        gtk_message_dialog_new(Parent(), kBoxFlags, type, buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

void GtkDialogs::ShowInformation(const std::string& text) {
    GtkWidget* dialog = NewMessageBox(GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, text, kApplicationTitle);
    Run(dialog);
    gtk_widget_destroy(dialog);
}

bool GtkDialogs::AskOkCancel(const std::string& text, const std::string& caption) {
    GtkWidget* dialog = NewMessageBox(GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text, caption);
    // OK is the answer Enter gives, as in any OK/Cancel question box.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    const gint response = Run(dialog);
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_OK;
}

std::optional<std::string> GtkDialogs::ChooseFile(const std::string& filter) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        kChooseFileTitle, Parent(), GTK_FILE_CHOOSER_ACTION_OPEN, kCancelLabel, GTK_RESPONSE_CANCEL,
        kOpenLabel, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    AddFilters(GTK_FILE_CHOOSER(dialog), filter);

    std::optional<std::string> chosen;
    if (Run(dialog) == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

}  // namespace nuvik
