// The main web window: a hidden window holding its own copy of the main page for the whole run.
#pragma once

#include <memory>

#include "uDialogs.h"
#include "uPageWindow.h"
#include "uPaths.h"

namespace nuvik {

inline constexpr int kMainWidth = 400;
inline constexpr int kMainHeight = 600;
inline constexpr const char* kTextCloseQuery = "종료하시겠습니까?";

class TfrmMain {
public:
    TfrmMain(IWebExternal& external, IDialogs& dialogs, AppPaths paths);

    // Creates the window hidden; its page would load when it shows.
    void Create();
    void Hide();
    void ReleasePage();
    bool IsVisible() const { return m_window && m_window->IsVisible(); }
    // The close query: true when the user agrees to close.
    bool FormCloseQuery();
    GtkWindow* Window() const { return m_window ? m_window->Window() : nullptr; }

private:
    void OnCloseRequest();

    IWebExternal& m_external;
    IDialogs& m_dialogs;
    AppPaths m_paths;
    std::unique_ptr<TPageWindow> m_window;
};

}  // namespace nuvik
