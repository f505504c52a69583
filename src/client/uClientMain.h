// The client controller: the settings, the sign-in session, the message hand-over and the version
// check of the client window. It owns no window of its own: everything on screen or outside the
// process is reached through the interfaces in TClientPlatform, so the whole controller runs in
// tests with fakes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "uApplication.h"
#include "uAutostart.h"
#include "uClientPage.h"
#include "uClientWindow.h"
#include "uConnectivity.h"
#include "uDesktopNotifications.h"
#include "uDialogs.h"
#include "uForms.h"
#include "uHttpClient.h"
#include "uListFeed.h"
#include "uMessageAnnouncer.h"
#include "uMessageHistory.h"
#include "uMessageList.h"
#include "uPaths.h"
#include "uPopupWindow.h"
#include "uProcessLauncher.h"
#include "uReceiver.h"
#include "uReceptionSink.h"
#include "uRecords.h"
#include "uSound.h"
#include "uTimer.h"
#include "uTrayWindow.h"
#include "uWebAddress.h"

namespace nuvik {

using namespace std::chrono_literals;

inline constexpr auto kTimer1Interval = 1000ms;   // blinks lbAlert
inline constexpr auto kTimer2Interval = 10000ms;  // reconnect and automatic sign-in watchdog
inline constexpr auto kTimer3Interval = 2000ms;   // version check after the page has loaded
inline constexpr auto kTimer4Interval = 1000ms;   // list refresh after an accepted message
inline constexpr auto kTimer5Interval = 1000ms;   // popup and sound after an accepted message
inline constexpr auto kLoginSoonInterval = 0ms;  // a page's sign-in, once its call has returned
inline constexpr auto kListChunkInterval = 0ms;  // the next part of a list fill, from the main loop
// A changed local address is acted on once it has stayed put this long: a flapping network gives
// one sign-in, not one per event.
inline constexpr auto kAddressSettleInterval = 3000ms;
inline constexpr int kWindowMargin = 2;

// Everything the controller reaches outside itself.
struct TClientPlatform {
    ITimerFactory& Timers;
    IDialogs& Dialogs;
    IClientPage& Page;
    ITrayWindow& Tray;
    IClientWindow& Window;
    IPopupWindow& Popup;
    ISoundPlayer& Sound;
    IAutostartEntry& Autostart;
    IConnectivity& Connectivity;
    IHttpClient& Http;
    IProcessLauncher& Launcher;
    IApplication& Application;
    IReceiver& Receiver;
    IBrowser& Browser;
    IForms& Forms;
    AppPaths Paths;
    std::filesystem::path ProgramFile;          // the running program, for the autostart entry
    std::function<void(std::string_view)> Log;  // one log line; WriteLog when left empty
    // The desktop's notification service; null where there is none (the popup is used).
    IDesktopNotifications* Notifications = nullptr;
};

class TPageCallBatch;
class TIniFile;
struct TSettingsFileRead;

enum class TNotebookPage { tbLogin, tbSetting, tbList };

struct TLabel {
    std::string Caption;
    bool Visible = true;
};

class TfrmClient : public ReceptionSink {
public:
    explicit TfrmClient(TClientPlatform platform);
    ~TfrmClient() override;
    TfrmClient(const TfrmClient&) = delete;
    TfrmClient& operator=(const TfrmClient&) = delete;

    // Settings fields: the model behind the pages.
    std::string edLoginID;
    std::string edPwd;
    bool cbWinAuto = false;
    bool cbAutoLog = false;
    bool cbSound = false;
    std::string edSoundNm;
    std::string edSec;
    std::string edSvrIP;
    std::string edPort;
    SharedText edEncoding;  // also read by the receiver's I/O thread
    bool cbKeepMessages = false;  // keep the messages between runs
    std::string edKeepDays;       // how many days kept messages live
    TAlertStyle rgAlertStyle = TAlertStyle::Popup;  // how a message is announced

    TNotebookPage Notebook1 = TNotebookPage::tbLogin;
    std::string lblLoginID;
    std::string lblIP;
    TLabel lbAlert;

    TLoginInfo LoginInfo;
    TOldUserInfo FailedLogin;
    TMessageList MessageList;

    // Kept messages (on when the saved settings say so).
    void StoreAcceptedMessage(const TJsonMsg& msg) noexcept;
    void LoadKeptMessages();
    // Removes the messages a page names by this id (see TMessageList::DeleteByPageId) from the
    // list and from the kept messages.
    void DeleteMessagesById(const std::string& pageId);
    void ApplyKeepSetting();
    bool KeepingMessages() const { return m_keepApplied; }

    bool ManualLogout = false;
    bool ExitRequested = false;

    std::unique_ptr<ITimer> Timer1;
    std::unique_ptr<ITimer> Timer2;
    std::unique_ptr<ITimer> Timer3;
    std::unique_ptr<ITimer> Timer4;
    std::unique_ptr<ITimer> Timer5;
    // Runs the sign-in action a page asked for once the page's call has returned: the page's web
    // process (shared by every page) must not wait out a slow server.
    std::unique_ptr<ITimer> LoginSoon;
    std::unique_ptr<ITimer> AddressTimer;  // one-shot, restarted by every change event
    // One-shot: the next chunk of a list fill, once the page has run the one before.
    std::unique_ptr<ITimer> ListChunkTimer;

    // The local address the last sign-in reported to the server.
    std::string ReportedIp;

    // Settings.
    void FormCreate();
    void LoadSettings();
    void SaveSettings();
    void RegWrite();
    void RegDelete();
    void btnOkClick();
    void btnCancelClick();
    void btnSettingClick();
    void btnSearchClick();
    void btnPlayClick();

    // Sign-in session.
    bool ServerLogin(bool automatic);
    void btnLoginClick();
    void Timer1Timer();
    void Timer2Timer();
    // Every completed load of the client page. The first is the page load and starts the timers;
    // a later one is the page created again (the web engine was released, its process died, or the
    // page reloaded) and only gets the controller's state.
    void WebBrowser1DocumentComplete();
    void ShowMsgBox(const std::string& text);
    void ShowLoginAlert(const std::string& text);
    // The tray menu's commands, as far as they concern the controller.
    void mnuLoginClick();
    void mnuLogoutClick();
    void mnuExitClick();

    // Version check.
    void Timer3Timer();
    void CheckVersion();
    bool DownloadVersionFile();
    std::filesystem::path TempFolder() const { return m_platform.Paths.TempFolder; }
    std::filesystem::path VersionFilePath() const;
    std::filesystem::path UpdaterPath() const;

    // A pushed message reaches the main thread. The receiver calls these there.
    void ReceptionStarted() override;
    void MessageAccepted(TJsonMsg msg) override;
    void ReceptionFailed() override;
    void ReceptionFinished() override;
    void Timer4Timer();
    void Timer5Timer();
    // Popup or desktop notification, or nothing in do-not-disturb; sound as the settings say.
    void AnnounceNewMessages();
    std::unique_ptr<TMessageAnnouncer> Announcer;

    // Following the local address while signed in: a change event or a watchdog tick that sees
    // another address starts AddressTimer; when it fires and the address still differs from
    // ReportedIp, the client signs in again with the automatic form.
    void AddressChanged();
    void AddressTimerTimer();

    // Page calls. Each runs one script in the page; every page call that fails shows
    // kTextScriptError once. wrappedCalls: how many calls a batch script wraps (0 for one call).
    // after, when given, also gets the outcome.
    void ExecPageScript(const std::string& script, int wrappedCalls = 0,
                        std::function<void(const ScriptOutcome&)> after = {});
    void PageShowLoginLayout();
    void PageShowListLayout();
    void PageClearMessage();
    void PageAddMessage(const std::string& jsonText);
    void PageShowLoginMessage(const std::string& text);

    // The client window went from hidden to shown: a list that changed meanwhile is drawn now.
    void FormShow();
    // Brings a page that has just loaded (and so starts from its blank sign-in layout, no status
    // and no messages) to the controller's state: the layout of Notebook1, the status line and the
    // list, by the page operations and in one script.
    void RestorePage();

    // The message list page.
    void ClearMessageTable();
    void RefreshMessageList();
    void ListChunkTimerTimer();
    // Messages of a list fill not sent to the page yet.
    bool ListFillPending() const { return m_listFeed.Pending(); }
    void btnListClick();
    // Test buttons.
    void Button1Click();
    void Button3Click();
    void btn1Click();
    // The fixed address of the test messages.
    std::string TestUrl() const;

    const TClientPlatform& Platform() const { return m_platform; }

    // A sign-in or version request is waiting for its server (the main loop runs meanwhile);
    // nothing starts another until it has ended.
    bool RequestPending() const { return m_requestPending; }

private:
    void WriteLogLine(std::string_view text) const;
    void SetLoginTimers(bool enabled);
    void LeaveTopmost() noexcept;
    void DeactivateReceiverIfListening();
    void ShowWindowIfHidden();
    void SelectPageAfterSettings();

    // Sign-in steps.
    bool LoginFieldsFilled() const;
    void MarkSignedOut();
    void HandleLoginReply(const HttpReply& reply, bool& result);
    void ReportServerUnreachable(const std::string& reason);
    void CompleteSignIn(bool& result);
    void ActivateReceiver();
    void HandleLostConnection();
    void TryAutomaticSignIn();
    bool SignedIn() const;
    void CheckAddressAtTick();
    void SignInAgainFrom(const std::string& oldIp, const std::string& newIp);

    // Version check steps.
    void OfferUpdate(const std::string& publishedVersion, bool& handedOver);
    bool UpdaterUsable() const;
    void NoteUpdatesFromPackageManager(const std::string& publishedVersion);

    // Page call steps.
    void ReportScriptOutcome(const ScriptOutcome& outcome, int wrappedCalls);

    // Message list steps.
    // Adds the page's calls that start rebuilding its list from the store, newest first; the
    // batch must go out through ExecListBatch, after which the rest follows in chunks.
    void FillMessageList(TPageCallBatch& batch);
    void ExecListBatch(TPageCallBatch& batch);
    void ListPartRan(unsigned fill, const ScriptOutcome& outcome);
    // The store changed under a fill still under way: it starts again from the store.
    void RestartPendingListFill();
    // Kept message steps.
    TMessageHistory* OpenHistory();
    void HistoryFailed(const std::exception& failure);
    void NoteMovedAside();
    void QueueKeepNotice(const std::string& text);
    void ShowPendingKeepNotice();
    void AskToDeleteKeptMessages();
    void ReplaceListWithKept(std::vector<TJsonMsg> kept);
    void PruneKept(TMessageHistory& history);

    // Settings steps.
    void ReadSettingsFile(const TIniFile& ini);
    void ApplyPortSetting();
    void TellSettingsNotRead(const TSettingsFileRead& file);
    void TellSettingsNotSaved(const std::string& detail);
    void KeepDamagedSettingsFile(const std::string& bytes);
    // ShowMsgBox, but each text only the first time.
    void ShowMsgBoxOnce(const std::string& text);

    TClientPlatform m_platform;
    bool m_pageLoaded = false;  // the client page has completed its first load
    bool m_listStale = false;   // messages changed while the window was hidden
    TListFeed m_listFeed;
    bool m_requestPending = false;
    bool m_serverUnreachable = false;  // the last sign-in request got no reply at all

    // Kept messages.
    bool m_keepApplied = false;    // the saved setting in effect
    bool m_historyFailed = false;  // the file failed in this sign-in: in memory only until the next
    std::unique_ptr<TMessageHistory> m_history;
    std::optional<THistoryAccount> m_keptAccount;  // whose messages arrive now
    int m_storedSincePrune = 0;
    std::string m_pendingKeepNotice;
    std::set<std::string> m_toldKeepNotices;
    bool m_packageUpdateNoted = false;  // the package manager note is in this session's log
    std::vector<std::string> m_toldOnce;  // texts ShowMsgBoxOnce has shown
};

// Marks a request of the controller as pending for its lifetime.
class TPendingRequest {
public:
    explicit TPendingRequest(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~TPendingRequest() { m_flag = m_before; }
    TPendingRequest(const TPendingRequest&) = delete;
    TPendingRequest& operator=(const TPendingRequest&) = delete;

private:
    bool& m_flag;
    bool m_before;
};

}  // namespace nuvik
