/*
 * Runs the tray alert window. It creates the page window, its alert timer and the tray icon, then
 * shows the about page at the bottom-right, kept above other windows. When the timer fires the
 * window hides and ShowClient is asked for the client window. Tray events reach the owner through
 * TAlertCallbacks, except About, which shows this window again. The sign-in item states and the
 * online state are stored here as well as passed on, so a tray created later, and a mirror menu,
 * get the same values.
 */
#include "uAlert.h"

#include <exception>

#include "uErrors.h"
#include "uLog.h"
#include "uTrayToolTip.h"
#include "uWorkArea.h"

namespace nuvik {

namespace {

constexpr const char* kAboutPage = "about.html";
constexpr const char* kImagesFolder = "images";
constexpr const char* kAlertRole = "frmAlert";
constexpr int kAlertMargin = 2;

}  // namespace

TfrmAlert::TfrmAlert(IWebExternal& external, ITimerFactory& timers, AppPaths paths,
                     TAlertCallbacks callbacks)
    : m_external(external),
      m_timers(timers),
      m_paths(std::move(paths)),
      m_callbacks(std::move(callbacks)) {}

// Destruction takes the tray down the same way the exit command does.
TfrmAlert::~TfrmAlert() {
    RemoveTray();
}

void TfrmAlert::Create() {
    m_window = std::make_unique<TPageWindow>(
        TPageWindowOptions{TFormId::frmAlert, kAlertCaption, kAlertRole, kAlertWidth, kAlertHeight,
                           true},
        m_external);
    // ShowSteps enables the timer at each showing and its handler disables it first, so it fires
    // once per showing.
    AlertTimer = m_timers.CreateTimer(kAlertTimerInterval, [this] { AlertTimerTimer(); });
    // The about page is created when the window shows.
    m_window->SetPage(m_paths.ResourcesFolder() / kAboutPage);
    try {
        // Set before the tray starts, so OnlineState reads the off state even if starting the tray
        // throws below.
        m_onlineState = kOnlineStateOff;
        TTrayIconOptions options;
        options.ImagesFolder = m_paths.ResourcesFolder() / kImagesFolder;
        TTrayIconCallbacks callbacks;
        callbacks.OnActivate = [this] {
            if (m_callbacks.ShowClient) {
                m_callbacks.ShowClient();
            }
        };
        callbacks.OnActivateAhead = [this] {
            if (m_callbacks.PrepareClient) {
                m_callbacks.PrepareClient();
            }
        };
        callbacks.OnCommand = [this](TrayCommand command) { OnTrayCommand(command); };
        callbacks.OnTrayHost = [this](bool present) {
            if (m_callbacks.OnTrayHost) {
                m_callbacks.OnTrayHost(present);
            }
        };
        // The tray gets the stored item states, because SetLoginItemEnabled or
        // SetLogoutItemEnabled may have run while m_tray was still null. Start comes after all the
        // setup.
        m_tray = std::make_unique<TrayIcon>(std::move(options), std::move(callbacks));
        m_tray->SetOnline(false);
        m_tray->SetLoginEnabled(m_loginEnabled);
        m_tray->SetLogoutEnabled(m_logoutEnabled);
        m_tray->Start();
    } catch (const std::exception& e) {
        WriteLog(std::string("Tray icon not started: ") + ErrorMessage(e));
        LeaveTopmost();
    }
    Show();
}

void TfrmAlert::Show() {
    if (!m_window) {
        return;
    }
    try {
        // The steps run only when the window is hidden. A second About while it is shown only
        // brings it forward, without restarting the timer.
        if (!m_window->IsVisible()) {
            ShowSteps();
        }
        m_window->Present();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmAlert::ShowSteps() {
    // The page first: starting the web engine takes a moment that must not eat the two seconds.
    m_window->EnsureHost();
    m_window->SetSkipTaskbar(true);
    PlaceBottomRight(m_window->Window(), kAlertMargin);
    AlertTimer->SetEnabled(true);
    m_window->SetKeepAbove(true);
}

void TfrmAlert::Hide() {
    if (m_window) {
        m_window->Hide();
    }
}

bool TfrmAlert::IsVisible() const {
    return m_window && m_window->IsVisible();
}

void TfrmAlert::ShowTest(std::chrono::milliseconds displayTime) {
    if (!m_window) {
        return;
    }
    // Replaces AlertTimer, dropping the old one. Hide then Show forces the show steps, which
    // enable the new timer. For example, 5000 ms keeps the window up five seconds before
    // ShowClient. The replacement also serves later showings.
    AlertTimer = m_timers.CreateTimer(displayTime, [this] { AlertTimerTimer(); });
    Hide();
    Show();
    gtk_window_set_urgency_hint(m_window->Window(), TRUE);
}

void TfrmAlert::AlertTimerTimer() {
    // Disabled first so it fires once per showing.
    AlertTimer->SetEnabled(false);
    try {
        // ShowClient is called even when the window was already hidden.
        if (IsVisible()) {
            gtk_window_set_urgency_hint(m_window->Window(), FALSE);
            Hide();
        }
        if (m_callbacks.ShowClient) {
            m_callbacks.ShowClient();
        }
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmAlert::OnTrayCommand(TrayCommand command) {
    if (command == TrayCommand::About) {
        Show();
    } else if (m_callbacks.OnCommand) {
        m_callbacks.OnCommand(command);
    }
}

void TfrmAlert::RemoveTray() {
    if (m_tray) {
        m_tray->Remove();
    }
}

void TfrmAlert::SetLoginItemEnabled(bool enabled) {
    // Stored even without a tray, so Create can apply it later. The mirror menu gets the same
    // state when one is set.
    m_loginEnabled = enabled;
    if (m_tray) {
        m_tray->SetLoginEnabled(enabled);
    }
    if (m_mirror) {
        m_mirror->SetLoginEnabled(enabled);
    }
}

void TfrmAlert::SetLogoutItemEnabled(bool enabled) {
    m_logoutEnabled = enabled;
    if (m_tray) {
        m_tray->SetLogoutEnabled(enabled);
    }
    if (m_mirror) {
        m_mirror->SetLogoutEnabled(enabled);
    }
}

void TfrmAlert::SetOnlineState(const std::string& state) {
    m_onlineState = state;
    // Any other text leaves the picture as it is.
    if (m_tray && (state == kOnlineStateOn || state == kOnlineStateOff)) {
        const bool online = state == kOnlineStateOn;
        m_tray->SetOnline(online);
        // The tooltip names the signed-in id only when online and a source is set. Offline, or
        // with no source, it gets an empty id.
        m_tray->SetToolTip(TrayToolTipText(online, online && m_loginId ? m_loginId() : ""));
    }
}

// noexcept because it runs inside catch blocks.
void TfrmAlert::LeaveTopmost() noexcept {
    if (m_window) {
        m_window->SetKeepAbove(false);
    }
}

}  // namespace nuvik
