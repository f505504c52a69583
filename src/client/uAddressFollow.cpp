// Following the local address while signed in. The server pushes to the address the sign-in
// reported; after a change of network or a wake from suspend the receiver still listens, so only a
// new sign-in tells the server where the client now is.
#include <exception>

#include "uClientMain.h"
#include "uLoginSession.h"

namespace nuvik {

namespace {

std::string AddressChangedLine(const std::string& oldIp, const std::string& newIp) {
    return "Local address changed from [" + oldIp + "] to [" + newIp + "]: signing in again";
}

}  // namespace

bool TfrmClient::SignedIn() const {
    return !ManualLogout && !ExitRequested && m_platform.Receiver.IsListening();
}

// A network or wake event: whatever the address is now, look again once events have stopped.
void TfrmClient::AddressChanged() {
    try {
        if (!SignedIn()) {
            return;
        }
        AddressTimer->SetEnabled(false);
        AddressTimer->SetEnabled(true);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

// The watchdog's own look, for changes no event told of.
void TfrmClient::CheckAddressAtTick() {
    if (!SignedIn() || AddressTimer->Enabled()) {
        return;
    }
    const std::string ip = m_platform.Connectivity.LocalIpv4(edSvrIP);
    if (!ip.empty() && ip != ReportedIp) {
        AddressTimer->SetEnabled(true);
    }
}

void TfrmClient::AddressTimerTimer() {
    AddressTimer->SetEnabled(false);
    if (m_requestPending) {
        // A request waits for its server: look again one interval later.
        AddressTimer->SetEnabled(true);
        return;
    }
    try {
        if (!SignedIn()) {
            return;
        }
        const std::string ip = m_platform.Connectivity.LocalIpv4(edSvrIP);
        // No address at all is a lost connection, which the watchdog handles.
        if (ip.empty() || ip == ReportedIp) {
            return;
        }
        SignInAgainFrom(ReportedIp, ip);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

// Signed out at the old address, then the automatic sign-in with its alert and log lines. A
// failure leaves the client signed out with the watchdog running, as any failed sign-in does.
void TfrmClient::SignInAgainFrom(const std::string& oldIp, const std::string& newIp) {
    WriteLogLine(AddressChangedLine(oldIp, newIp));
    DeactivateReceiverIfListening();
    m_platform.Tray.SetOnlineState(kOnlineStateOff);
    m_platform.Tray.SetLoginItemEnabled(true);
    m_platform.Tray.SetLogoutItemEnabled(false);
    ShowLoginAlert(kTextAutoSignIn);
    if (!ServerLogin(true)) {
        if (!m_serverUnreachable) {  // a server that did not answer keeps its own status line
            ShowLoginAlert(kTextConnectFailedAlert);
        }
        ShowWindowIfHidden();
    }
    SetLoginTimers(true);
}

}  // namespace nuvik
