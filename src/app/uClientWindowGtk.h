// The client window: the controller's page at the bottom-right corner, above other windows while
// shown. Where the desktop has no tray host it keeps a taskbar entry and a menu bar of its own
// that offers the tray menu's commands.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "uClientPage.h"
#include "uClientPageAdapter.h"
#include "uClientWindow.h"
#include "uPageWindow.h"
#include "uPaths.h"
#include "uTrayMenu.h"

namespace nuvik {

inline constexpr const char* kClientCaption = "누리보";
inline constexpr int kClientWidth = 400;
inline constexpr int kClientHeight = 600;

struct TClientWindowCallbacks {
    std::function<void()> DocumentComplete;      // every finished load of the page
    std::function<void()> Shown;                 // the window went from hidden to shown
    std::function<void()> Hidden;                // the window went from shown to hidden
    std::function<void(TrayCommand)> OnCommand;  // the window's own menu (no tray host)
};

class TClientWindow : public IClientWindow, public IClientPage {
public:
    TClientWindow(IWebExternal& external, AppPaths paths);
    ~TClientWindow() override;

    void Create(TClientWindowCallbacks callbacks);
    // Creates the page (it loads at once) unless it exists.
    void LoadPage();
    // Drops the page until the window next shows.
    void ReleasePage();
    GtkWindow* Window() const { return m_window ? m_window->Window() : nullptr; }
    // Without a tray host the window carries a taskbar entry and the command menu.
    void SetTrayHostPresent(bool present);
    TrayMenu* Menu() const { return m_menu.get(); }

    // IClientWindow
    void Show() override;
    void Hide() override;
    bool IsVisible() const override;
    void SetTopmost(bool topmost) override;
    void MoveToBottomRight(int margin) override;
    void SetBusyCursor(bool busy) override;

    // IClientPage: script runs in the window's page.
    void RunScript(const std::string& script, std::function<void(ScriptOutcome)> done) override;

private:
    static void OnShow(GtkWidget*, gpointer self);
    static void OnHide(GtkWidget*, gpointer self);
    void BuildMenuBar();

    IWebExternal& m_external;
    AppPaths m_paths;
    TClientWindowCallbacks m_callbacks;
    std::unique_ptr<TPageWindow> m_window;
    std::unique_ptr<TClientPageAdapter> m_page;
    std::unique_ptr<TrayMenu> m_menu;
    GtkWidget* m_menuBar = nullptr;
    bool m_trayHostPresent = true;
};

}  // namespace nuvik
