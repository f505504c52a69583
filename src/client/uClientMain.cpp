#include "uClientMain.h"

#include <charconv>

#include "uLog.h"
#include "uMessageListPage.h"
#include "uSettings.h"

namespace nuvik {

TfrmClient::TfrmClient(TClientPlatform platform) : m_platform(std::move(platform)) {
    if (!m_platform.Log) {
        m_platform.Log = [](std::string_view text) { WriteLog(text); };
    }
    // Design defaults, kept until a settings file says otherwise.
    edSoundNm = DefaultSoundFile(m_platform.Paths.ResourcesFolder()).string();
    edSec = kDefaultAlertTime;
    edSvrIP = kDefaultServerAddress;
    edPort = kDefaultPort;
    edEncoding = std::string(kDefaultEncoding);
    edKeepDays = kDefaultKeepDaysText;

    ITimerFactory& timers = m_platform.Timers;
    Timer1 = timers.CreateTimer(kTimer1Interval, [this] { Timer1Timer(); });
    Timer2 = timers.CreateTimer(kTimer2Interval, [this] { Timer2Timer(); });
    Timer3 = timers.CreateTimer(kTimer3Interval, [this] { Timer3Timer(); });
    Timer4 = timers.CreateTimer(kTimer4Interval, [this] { Timer4Timer(); });
    Timer5 = timers.CreateTimer(kTimer5Interval, [this] { Timer5Timer(); });
    LoginSoon = timers.CreateTimer(kLoginSoonInterval, [this] {
        LoginSoon->SetEnabled(false);
        btnLoginClick();
    });
    AddressTimer = timers.CreateTimer(kAddressSettleInterval, [this] { AddressTimerTimer(); });
    ListChunkTimer = timers.CreateTimer(kListChunkInterval, [this] { ListChunkTimerTimer(); });

    Announcer = std::make_unique<TMessageAnnouncer>(
        m_platform.Popup, m_platform.Notifications,
        TAnnouncerHooks{[this] { btnPlayClick(); }, [this] { m_platform.Window.Show(); },
                        [this](const std::string& url) {
                            WriteLogLine(kLogGoUrl + url);
                            OpenInBrowser(m_platform.Browser, url,
                                          [this](std::string_view line) { WriteLogLine(line); });
                        },
                        [this](std::string_view line) { WriteLogLine(line); }});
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
        // Kept before anything shows it: a message the popup showed survives a kill.
        StoreAcceptedMessage(msg);
        MessageList.AddJsonMsg(msg);
        Announcer->MessageArrived();
        // The popup shows in a second; its page starts now if the web engine was released.
        if (rgAlertStyle == TAlertStyle::Popup && !Announcer->DoNotDisturb()) {
            m_platform.Popup.Prepare();
        }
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
        // A hidden list is not rebuilt: the window draws it when it shows.
        if (!m_platform.Window.IsVisible()) {
            m_listStale = true;
            return;
        }
        RefreshMessageList();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::Timer5Timer() {
    Timer5->SetEnabled(false);
    try {
        AnnounceNewMessages();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
    ShowPendingKeepNotice();
}

namespace {

constexpr int kMillisecondsPerSecond = 1000;
constexpr int kLongestExpireSeconds = 24 * 60 * 60;

// The popup's display time as a notification's: whole seconds, "0" until closed; anything else
// leaves it to the notification service.
int ExpireTimeoutFor(std::string_view displayTime) {
    int seconds = -1;
    const char* last = displayTime.data() + displayTime.size();
    const auto [end, error] = std::from_chars(displayTime.data(), last, seconds);
    if (displayTime.empty() || error != std::errc() || end != last || seconds < 0 ||
        seconds > kLongestExpireSeconds) {
        return -1;
    }
    return seconds * kMillisecondsPerSecond;
}

}  // namespace

void TfrmClient::AnnounceNewMessages() {
    TAnnouncementSettings settings;
    settings.Style = rgAlertStyle;
    settings.IconFile = (m_platform.Paths.ResourcesFolder() / "images" / "nuvik.svg").string();
    settings.ExpireTimeoutMs = ExpireTimeoutFor(edSec);
    std::optional<TMessageItem> newest;
    if (const int count = MessageList.Count(); count > 0) {
        newest = MessageList.Item(count - 1);
    }
    Announcer->Announce(settings, newest);
}

}  // namespace nuvik
