// Modal message boxes and the file chooser with GTK.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uDialogs.h"

namespace nuvik {

// The window a dialog is shown over; may return nullptr for a free-standing dialog.
using ParentWindowProvider = std::function<GtkWindow*()>;

struct TFileFilter {
    std::string Description;
    std::vector<std::string> Patterns;
};

inline constexpr const char* kBoxOkLabel = "확인";
inline constexpr const char* kBoxCancelLabel = "취소";

// A message box with Korean buttons (확인, and 취소 when withCancel; 확인 answers Enter), no
// maximise or minimise, kept above other windows.
GtkWidget* NewMessageBoxWidget(GtkWindow* parent, GtkDialogFlags flags, GtkMessageType type,
                               bool withCancel, const std::string& text,
                               const std::string& caption);

// "description|pattern[;pattern...]" pairs, further pairs after another '|'
// ("wav|*.wav", "Sounds|*.wav;*.ogg|All|*"). A description without a pattern is dropped.
std::vector<TFileFilter> ParseFileFilter(const std::string& filter);

class GtkDialogs : public IDialogs {
public:
    explicit GtkDialogs(ParentWindowProvider parent) : m_parent(std::move(parent)) {}

    void ShowInformation(const std::string& text) override;
    bool AskOkCancel(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFile(const std::string& filter) override;

    // The program is ending: answers every dialog still open as closed, and shows no new ones
    // (a box waits in a loop of its own, which would otherwise keep the program from ending).
    void CloseAll();

private:
    // Runs dialog until answered; the answer, or GTK_RESPONSE_DELETE_EVENT once closed for good.
    gint Run(GtkWidget* dialog);

    GtkWindow* Parent() const;

    ParentWindowProvider m_parent;
    std::vector<GtkDialog*> m_running;  // innermost last
    bool m_closed = false;
};

}  // namespace nuvik
