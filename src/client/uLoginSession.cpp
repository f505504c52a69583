#include "uLoginSession.h"

#include <cstdio>
#include <exception>

#include "uClientMain.h"
#include "uErrors.h"
#include "uLog.h"
#include "uSettings.h"
#include "uWebHelpers.h"

namespace nuvik {

namespace {

constexpr unsigned char kLastControlCharacter = ' ';

}  // namespace

std::string ManualLoginUrl(std::string_view server, std::string_view id,
                           std::string_view encodedPassword, std::string_view ip,
                           std::string_view port) {
    std::string url = "http://";
    url.append(server).append("/nuvikLogin.zr?id=").append(id);
    url.append("&password=").append(encodedPassword);
    url.append("&ip=").append(ip).append("&port=").append(port);
    return url;
}

std::string AutomaticLoginUrl(std::string_view server, std::string_view id, std::string_view ip,
                              std::string_view port) {
    std::string url = "http://";
    url.append(server).append("/nuvikLogin.zr?id=").append(id);
    url.append("&autoStart=true&ip=").append(ip).append("&port=").append(port);
    return url;
}

std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= kLastControlCharacter) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= kLastControlCharacter) {
        text.remove_suffix(1);
    }
    return text;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// ---- the controller's sign-in operations ----

bool TfrmClient::ServerLogin(bool automatic) {
    bool result = false;
    const TPendingRequest pending(m_requestPending);
    m_serverUnreachable = false;
    try {
        m_platform.Window.SetBusyCursor(true);
        ManualLogout = false;
        SetLoginTimers(false);
        const std::string ip = m_platform.Connectivity.LocalIpv4(edSvrIP);
        ReportedIp = ip;
        LoginInfo.LoginId = edLoginID;
        LoginInfo.Password = UrlEncode(edPwd);
        Notebook1 = TNotebookPage::tbLogin;
        std::string url;
        if (automatic) {
            WriteLogLine(kTextAutoSignIn);
            url = AutomaticLoginUrl(edSvrIP, edLoginID, ip, edPort);
        } else {
            WriteLogLine(kTextManualSignIn);
            url = ManualLoginUrl(edSvrIP, edLoginID, LoginInfo.Password, ip, edPort);
        }
        try {
            HandleLoginReply(m_platform.Http.Get(url), result);
        } catch (const std::exception& e) {
            ShowLoginAlert(ErrorMessage(e) + std::string(kTextAskAdministrator));
        }
    } catch (const std::exception&) {
        result = false;
    }
    try {
        m_platform.Window.SetBusyCursor(false);
    } catch (const std::exception&) {
    }
    return result;
}

void TfrmClient::HandleLoginReply(const HttpReply& reply, bool& result) {
    if (!reply.Replied) {
        ReportServerUnreachable(reply.Reason);
        return;
    }
    if (!reply.Reason.empty()) {
        // A reply that could not be used (a redirect to another host): the texts stay, the log
        // says why.
        WriteLogLine("Sign-in: " + reply.Reason);
    }
    TLoginMsgRec rec;
    DecodeLoginReply(reply.Text, rec);
    if (UpperCase(rec.ResultStatus) != kLoginReplySuccess) {
        ShowLoginAlert(kTextCheckCredentials);
        m_platform.Tray.SetOnlineState(kOnlineStateOff);
        return;
    }
    LoginInfo.SessionKey = rec.ResultKey;
    CompleteSignIn(result);
}

// A server that never answered did not refuse the ID or the password: say so, and log why.
void TfrmClient::ReportServerUnreachable(const std::string& reason) {
    m_serverUnreachable = true;
    WriteLogLine(kLogNoReplyPrefix + edSvrIP + ": " + reason);
    ShowLoginAlert(kTextServerUnreachable);
    m_platform.Tray.SetOnlineState(kOnlineStateOff);
}

// The success steps, in order. From the moment result is true a later failure (a port that is
// not a number or is taken) leaves the sign-in reported as done.
void TfrmClient::CompleteSignIn(bool& result) {
    m_platform.Tray.SetLoginItemEnabled(false);
    m_platform.Tray.SetLogoutItemEnabled(true);
    result = true;
    lblLoginID = kTextLoginIdPrefix + edLoginID;
    Timer1->SetEnabled(false);
    lbAlert.Visible = false;
    m_platform.Tray.SetOnlineState(kOnlineStateOn);
    Notebook1 = TNotebookPage::tbList;
    PageShowListLayout();
    SaveSettings();
    LoadKeptMessages();
    ActivateReceiver();
    if (m_platform.Window.IsVisible()) {
        m_platform.Window.Hide();
    }
    SetLoginTimers(false);
    FailedLogin = {};
    WriteLogLine(kLogReceiverStartedPrefix + edPort + ")");
}

void TfrmClient::ActivateReceiver() {
    m_platform.Receiver.SetPort(ParsePort(edPort));
    m_platform.Receiver.Activate();
}

bool TfrmClient::LoginFieldsFilled() const {
    return !TrimControls(edLoginID).empty() && !TrimControls(edPwd).empty();
}

void TfrmClient::MarkSignedOut() {
    DeactivateReceiverIfListening();
    ShowLoginAlert(kTextCheckInternet);
    m_platform.Tray.SetOnlineState(kOnlineStateOff);
}

void TfrmClient::btnLoginClick() {
    if (m_requestPending) {
        // Clicked again while the main loop runs during a request: that request goes on alone.
        WriteLogLine(std::string(kLogRequestPending) + "sign-in action ignored");
        return;
    }
    try {
        ManualLogout = false;
        FailedLogin = {};
        if (TrimControls(edLoginID).empty()) {
            ShowMsgBox(kTextEnterId);
            return;
        }
        if (TrimControls(edPwd).empty()) {
            ShowMsgBox(kTextEnterPassword);
            return;
        }
        SetLoginTimers(false);
        if (!m_platform.Connectivity.IsConnected()) {
            MarkSignedOut();
        } else if (m_platform.Receiver.IsListening()) {
            Notebook1 = TNotebookPage::tbList;
            ShowLoginAlert(kTextAlreadySignedIn);
        } else if (!ServerLogin(false)) {
            ShowMsgBox(kTextConnectFailedBox);
            ShowWindowIfHidden();
        }
    } catch (const std::exception&) {
        LeaveTopmost();
    }
    SetLoginTimers(true);
}

void TfrmClient::Timer1Timer() {
    lbAlert.Visible = !lbAlert.Visible;
}

void TfrmClient::Timer2Timer() {
    Timer2->SetEnabled(false);
    try {
        if (ExitRequested) {
            DeactivateReceiverIfListening();
            SetLoginTimers(false);
            m_platform.Application.Terminate();
            return;
        }
        if (m_requestPending) {
            // A tick while a request waits for its server is dropped, Timer2 stays stopped: the
            // handler that made the request starts it again when the request has ended.
            return;
        }
        if (!m_platform.Connectivity.IsConnected()) {
            HandleLostConnection();
            return;
        }
        if (!ManualLogout && cbAutoLog && !m_platform.Receiver.IsListening()) {
            if (!LoginFieldsFilled()) {
                ShowLoginAlert("");
            } else if (edLoginID == FailedLogin.LoginId && edPwd == FailedLogin.Password) {
                // The same pair failed before: stay quiet until something starts Timer2 again.
                ShowLoginAlert(kTextConnectFailedAlert);
                SetLoginTimers(false);
                return;
            } else {
                TryAutomaticSignIn();
            }
        }
        CheckAddressAtTick();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
    Timer2->SetEnabled(true);
}

void TfrmClient::HandleLostConnection() {
    MarkSignedOut();
    m_platform.Tray.SetLogoutItemEnabled(true);
    Notebook1 = TNotebookPage::tbLogin;
    ShowWindowIfHidden();
    SetLoginTimers(true);
}

// The watchdog's sign-in sends the password (the manual form); only the hand-over of a second
// start uses the automatic form.
void TfrmClient::TryAutomaticSignIn() {
    ShowLoginAlert(kTextAutoSignIn);
    const bool wasUnreachable = m_serverUnreachable;
    if (ServerLogin(false)) {
        return;
    }
    if (m_serverUnreachable) {
        // Nothing was refused: the pair is not remembered as failed, so the next tick tries
        // again. The window comes up when the server is first found unreachable, not each time.
        if (!wasUnreachable) {
            ShowWindowIfHidden();
        }
        return;
    }
    FailedLogin = {edLoginID, edPwd};
    ShowLoginAlert(kTextConnectFailedAlert);
    ShowWindowIfHidden();
}

void TfrmClient::WebBrowser1DocumentComplete() {
    try {
        RestorePage();
        if (m_pageLoaded) {
            return;  // created again: the timers run since the first load
        }
        m_pageLoaded = true;
        Timer1->SetEnabled(true);
        Timer2->SetEnabled(true);
        Timer3->SetEnabled(true);
        if (!edLoginID.empty() && !edPwd.empty() && cbAutoLog) {
            ShowLoginAlert(kTextAutoSignInSoon);
        }
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::ShowMsgBox(const std::string& text) {
    m_platform.Window.SetTopmost(true);
    m_platform.Dialogs.ShowInformation(text);
}

void TfrmClient::ShowLoginAlert(const std::string& text) {
    lbAlert.Caption = text;
    lbAlert.Visible = true;
    PageShowLoginMessage(text);
}

void TfrmClient::mnuLoginClick() {
    try {
        if (m_platform.Receiver.IsListening()) {
            ShowMsgBox(kTextTrayAlreadySignedIn);
            return;
        }
        Notebook1 = TNotebookPage::tbLogin;
        PageShowLoginLayout();
        m_platform.Window.Show();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::mnuLogoutClick() {
    try {
        ManualLogout = true;  // keeps the watchdog from signing in again
        lblLoginID.clear();
        if (m_platform.Receiver.IsListening()) {
            m_platform.Receiver.Deactivate();
            ShowLoginAlert("");
        }
        m_platform.Tray.SetLoginItemEnabled(true);
        m_platform.Tray.SetLogoutItemEnabled(false);
        if (m_platform.Popup.IsVisible()) {
            m_platform.Popup.Hide();
        }
        m_platform.Tray.SetOnlineState(kOnlineStateOff);
        Notebook1 = TNotebookPage::tbLogin;
        PageShowLoginLayout();
        m_platform.Window.Show();
        WriteLogLine(kLogServerStopped);
    } catch (const std::exception&) {
        LeaveTopmost();
        try {
            ShowMsgBox(kTextLogoutFailed);
        } catch (const std::exception&) {
        }
    }
}

void TfrmClient::mnuExitClick() {
    try {
        DeactivateReceiverIfListening();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
    SetLoginTimers(false);
    ExitRequested = true;
}

}  // namespace nuvik
