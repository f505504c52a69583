#include "uClientMain.h"

#include "uLog.h"
#include "uSettings.h"

namespace nuvik {

TfrmClient::TfrmClient(TClientPlatform platform) : m_platform(std::move(platform)) {
    if (!m_platform.Log) {
        m_platform.Log = [](std::string_view text) { WriteLog(text); };
    }
    // Design defaults, kept until a settings file says otherwise.
    edSoundNm = DefaultSoundFile(m_platform.Paths.ProgramFolder).string();
    edSec = kDefaultAlertTime;
    edSvrIP = kDefaultServerAddress;
    edPort = kDefaultPort;
    edEncoding = std::string(kDefaultEncoding);

    ITimerFactory& timers = m_platform.Timers;
    Timer1 = timers.CreateTimer(kTimer1Interval, [this] { Timer1Timer(); });
    Timer2 = timers.CreateTimer(kTimer2Interval, [this] { Timer2Timer(); });
    Timer3 = timers.CreateTimer(kTimer3Interval, [this] { Timer3Timer(); });
    Timer4 = timers.CreateTimer(kTimer4Interval, [this] { Timer4Timer(); });
    Timer5 = timers.CreateTimer(kTimer5Interval, [this] { Timer5Timer(); });
    AddressTimer = timers.CreateTimer(kAddressSettleInterval, [this] { AddressTimerTimer(); });
    m_platform.Connectivity.WatchAddressChanges([this] { AddressChanged(); });
}

TfrmClient::~TfrmClient() {
    try {
        m_platform.Connectivity.WatchAddressChanges({});
    } catch (...) {
        // Ending anyway.
    }
}

void TfrmClient::WriteLogLine(std::string_view text) const {
    m_platform.Log(text);
}

void TfrmClient::SetLoginTimers(bool enabled) {
    Timer1->SetEnabled(enabled);
    Timer2->SetEnabled(enabled);
}

void TfrmClient::LeaveTopmost() noexcept {
    try {
        m_platform.Window.SetTopmost(false);
    } catch (...) {
        // Nothing more can be done from a failure path.
    }
}

void TfrmClient::DeactivateReceiverIfListening() {
    if (m_platform.Receiver.IsListening()) {
        m_platform.Receiver.Deactivate();
    }
}

void TfrmClient::ShowWindowIfHidden() {
    if (!m_platform.Window.IsVisible()) {
        m_platform.Window.Show();
    }
}

// ---- a pushed message, on the main thread ----

void TfrmClient::ReceptionStarted() {
    SetLoginTimers(false);
}

void TfrmClient::MessageAccepted(TJsonMsg msg) {
    try {
        MessageList.AddJsonMsg(msg);
        // Already running timers keep their period: messages within one second share one
        // refresh, one popup and one sound.
        Timer4->SetEnabled(true);
        Timer5->SetEnabled(true);
        if (m_platform.Window.IsVisible()) {
            m_platform.Window.Hide();
        }
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::ReceptionFailed() {
    LeaveTopmost();
}

void TfrmClient::ReceptionFinished() {
    // A disabled Timer2 restarts its full period here.
    SetLoginTimers(true);
}

void TfrmClient::Timer4Timer() {
    Timer4->SetEnabled(false);
    try {
        RefreshMessageList();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::Timer5Timer() {
    Timer5->SetEnabled(false);
    try {
        m_platform.Popup.ShowNewest();
        btnPlayClick();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

}  // namespace nuvik
