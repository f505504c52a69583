// The tray alert window: the about page near the tray for two seconds (at start-up and on About),
// then the client window; and the tray icon with its menu, whose picture follows OnlineState.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "uPageWindow.h"
#include "uPaths.h"
#include "uTimer.h"
#include "uTrayIcon.h"
#include "uTrayWindow.h"

namespace nuvik {

inline constexpr const char* kAlertCaption = "알림";
inline constexpr int kAlertWidth = 302;
inline constexpr int kAlertHeight = 203;
inline constexpr std::chrono::milliseconds kAlertTimerInterval{2000};

struct TAlertCallbacks {
    std::function<void()> ShowClient;            // AlertTimer's end, and the tray's activation
    std::function<void()> PrepareClient;         // the tray's activation may follow soon
    std::function<void(TrayCommand)> OnCommand;  // sign-in, sign-out, exit (About stays here)
    std::function<void(bool present)> OnTrayHost;
};

class TfrmAlert : public ITrayWindow {
public:
    TfrmAlert(IWebExternal& external, ITimerFactory& timers, AppPaths paths,
              TAlertCallbacks callbacks);
    ~TfrmAlert() override;

    // Creation: the window with its page, the tray icon; then the start-up showing.
    void Create();
    // Shows the about page; the show steps run only when the window was hidden.
    void Show();
    void Hide();
    bool IsVisible() const;
    // The list page's test showing: AlertTimer restarts with displayTime and the window shows
    // afresh with its taskbar button asking for attention.
    void ShowTest(std::chrono::milliseconds displayTime);
    // Takes the tray icon down for good (the exit command).
    void RemoveTray();
    // Keeps the menu's two sign-in items in step on a second menu (the client window's own, where
    // no tray host exists).
    void SetMirrorMenu(TrayMenu* menu) { m_mirror = menu; }
    // Who is signed in, for the tray icon's tooltip.
    void SetLoginIdSource(std::function<std::string()> source) { m_loginId = std::move(source); }
    GtkWindow* Window() const { return m_window ? m_window->Window() : nullptr; }
    // Drops the about page until the window next shows.
    void ReleasePage() {
        if (m_window) {
            m_window->ReleaseHost();
        }
    }

    // ITrayWindow
    void SetLoginItemEnabled(bool enabled) override;
    void SetLogoutItemEnabled(bool enabled) override;
    void SetOnlineState(const std::string& state) override;
    std::string OnlineState() const override { return m_onlineState; }

private:
    void ShowSteps();
    void AlertTimerTimer();
    void OnTrayCommand(TrayCommand command);
    void LeaveTopmost() noexcept;

    IWebExternal& m_external;
    ITimerFactory& m_timers;
    AppPaths m_paths;
    TAlertCallbacks m_callbacks;
    std::unique_ptr<TPageWindow> m_window;
    std::unique_ptr<ITimer> AlertTimer;
    std::unique_ptr<TrayIcon> m_tray;
    TrayMenu* m_mirror = nullptr;
    std::function<std::string()> m_loginId;
    bool m_loginEnabled = true;
    bool m_logoutEnabled = false;
    std::string m_onlineState;
};

}  // namespace nuvik
