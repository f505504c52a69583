#include "uMain.h"

namespace nuvik {

namespace {
constexpr const char* kMainPage = "main.html";
constexpr const char* kMainRole = "frmMain";
}  // namespace

TfrmMain::TfrmMain(IWebExternal& external, IDialogs& dialogs, AppPaths paths)
    : m_external(external), m_dialogs(dialogs), m_paths(std::move(paths)) {}

void TfrmMain::Create() {
    m_window =
        std::make_unique<TPageWindow>(TPageWindowOptions{TFormId::frmMain, kApplicationTitle,
                                                         kMainRole, kMainWidth, kMainHeight, true},
                                      m_external);
    gtk_window_set_position(m_window->Window(), GTK_WIN_POS_CENTER);
    m_window->SetCloseHandler([this] { OnCloseRequest(); });
    // Nothing shows this window, so its page is never created unless something does.
    m_window->SetPage(m_paths.ResourcesFolder() / kMainPage);
}

void TfrmMain::ReleasePage() {
    if (m_window) {
        m_window->ReleaseHost();
    }
}

void TfrmMain::Hide() {
    if (m_window) {
        m_window->Hide();
    }
}

bool TfrmMain::FormCloseQuery() {
    return m_dialogs.AskOkCancel(kTextCloseQuery, kApplicationTitle);
}

void TfrmMain::OnCloseRequest() {
    // Closing a window other than the tray alert window only hides it: its page stays loaded.
    if (FormCloseQuery()) {
        Hide();
    }
}

}  // namespace nuvik
