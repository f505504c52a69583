// Fakes of the controller's platform, and a fixture that builds a controller on them inside a
// temporary program folder.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "uClientMain.h"
#include "uErrors.h"

namespace nuvik::test {

// The handler runs only through Fire, never by time. Starts counts changes from stopped to
// running: calling SetEnabled(true) twice counts 1, while true, false, true counts 2.
class FakeTimer : public ITimer {
public:
    FakeTimer(std::chrono::milliseconds interval, std::function<void()> onTimer)
        : m_interval(interval), m_onTimer(std::move(onTimer)) {}
    void SetEnabled(bool enabled) override {
        if (enabled && !m_enabled) {
            ++Starts;  // a new period begins
        }
        m_enabled = enabled;
    }
    bool Enabled() const override { return m_enabled; }
    std::chrono::milliseconds Interval() const override { return m_interval; }
    // Runs the handler as the period's end would; false when the timer is not running.
    bool Fire() {
        if (!m_enabled) {
            return false;
        }
        // The handler may stop the timer itself; Fire still reports that it ran.
        m_onTimer();
        return true;
    }
    int Starts = 0;

private:
    std::chrono::milliseconds m_interval;
    std::function<void()> m_onTimer;
    bool m_enabled = false;
};

// Makes every timer a FakeTimer, which is what lets Fake() cast it back.
class FakeTimerFactory : public ITimerFactory {
public:
    std::unique_ptr<ITimer> CreateTimer(std::chrono::milliseconds interval,
                                        std::function<void()> onTimer) override {
        return std::make_unique<FakeTimer>(interval, std::move(onTimer));
    }
};

// The cast is unchecked and holds only for timers made by FakeTimerFactory.
inline FakeTimer& Fake(const std::unique_ptr<ITimer>& timer) {
    return static_cast<FakeTimer&>(*timer);
}

// Records every question and answers with AnswerOk and ChosenFile as they stand at the time of the
// call.
class FakeDialogs : public IDialogs {
public:
    void ShowInformation(const std::string& text) override { Informations.push_back(text); }
    bool AskOkCancel(const std::string& text, const std::string& caption) override {
        Questions.push_back({text, caption});
        return AnswerOk;
    }
    std::optional<std::string> ChooseFile(const std::string& filter) override {
        Filters.push_back(filter);
        return ChosenFile;
    }
    std::vector<std::string> Informations;
    std::vector<std::pair<std::string, std::string>> Questions;
    std::vector<std::string> Filters;
    bool AnswerOk = true;
    std::optional<std::string> ChosenFile;
};

// Records the scripts; each reports the outcome Outcome gives it (a clean run when left empty).
class FakePage : public IClientPage {
public:
    // Calls done before RunScript returns, so a script's outcome is handled synchronously inside
    // the caller.
    void RunScript(const std::string& script, std::function<void(ScriptOutcome)> done) override {
        Scripts.push_back(script);
        done(Outcome ? Outcome(script) : ScriptOutcome::Ran());
    }
    std::vector<std::string> Scripts;
    std::function<ScriptOutcome(const std::string&)> Outcome;
};

class FakeBrowser : public IBrowser {
public:
    void OpenUrl(const std::string& url) override {
        // The url is recorded before the throw, so a failed open still shows up in Opened.
        Opened.push_back(url);
        if (Fail) {
            throw Exception("no browser");
        }
    }
    std::vector<std::string> Opened;
    bool Fail = false;
};

class FakeForms : public IForms {
public:
    void HideForm(TFormId form) override { Hidden.push_back(form); }
    void ShowAlertTest(std::chrono::milliseconds displayTime) override {
        AlertTests.push_back(displayTime);
    }
    std::vector<TFormId> Hidden;
    std::vector<std::chrono::milliseconds> AlertTests;
};

class FakeTray : public ITrayWindow {
public:
    void SetLoginItemEnabled(bool enabled) override { LoginEnabled = enabled; }
    void SetLogoutItemEnabled(bool enabled) override { LogoutEnabled = enabled; }
    void SetOnlineState(const std::string& state) override { State = state; }
    std::string OnlineState() const override { return State; }
    bool LoginEnabled = true;
    bool LogoutEnabled = true;
    std::string State = kOnlineStateOff;
};

class FakeWindow : public IClientWindow {
public:
    // Each call counts, even when the window is already visible.
    void Show() override {
        Visible = true;
        ++Shows;
    }
    void Hide() override { Visible = false; }
    bool IsVisible() const override { return Visible; }
    void SetTopmost(bool topmost) override { Topmost = topmost; }
    void MoveToBottomRight(int margin) override { Margin = margin; }
    void SetBusyCursor(bool busy) override { Busy = busy; }
    bool Visible = true;
    bool Topmost = true;
    bool Busy = false;
    int Shows = 0;
    // Stays -1 until MoveToBottomRight sets it.
    int Margin = -1;
};

class FakePopup : public IPopupWindow {
public:
    void ShowNewest() override {
        Visible = true;
        ++Shows;
    }
    void Prepare() override { ++Prepares; }
    void Hide() override { Visible = false; }
    bool IsVisible() const override { return Visible; }
    bool Visible = false;
    int Shows = 0;
    int Prepares = 0;
};

class FakeSound : public ISoundPlayer {
public:
    void PlayFile(const std::string& path) override { Played.push_back(path); }
    // The path is recorded as played even when DeviceFailure reports a failure.
    std::string TryPlayFile(const std::string& path) override {
        PlayFile(path);
        return DeviceFailure;
    }
    std::vector<std::string> Played;
    std::string DeviceFailure;  // what TryPlayFile reports; empty: it plays
};

class FakeAutostart : public IAutostartEntry {
public:
    void Write(const std::filesystem::path& program) override {
        // A failure throws before Entry changes, so Entry keeps its previous value.
        if (Fail) {
            throw Exception("autostart folder is read-only");
        }
        Entry = program;
    }
    void Remove() override {
        if (Fail) {
            throw Exception("autostart folder is read-only");
        }
        Entry.reset();
    }
    std::optional<std::filesystem::path> Entry;
    bool Fail = false;
};

class FakeConnectivity : public IConnectivity {
public:
    bool IsConnected() override { return Connected; }
    std::string LocalIpv4(const std::string&) override { return Ip; }
    void WatchAddressChanges(std::function<void()> onChange) override {
        OnChange = std::move(onChange);
    }
    // What the network monitor or a wake from suspend would report.
    void Changed() const {
        // Does nothing until WatchAddressChanges has stored a callback.
        if (OnChange) {
            OnChange();
        }
    }
    bool Connected = true;
    std::string Ip = "192.0.2.7";
    std::function<void()> OnChange;
};

// Sign-in replies are served in order (the last one repeats); downloads write VersionFile.
// A reply text of kNoReply stands for a request that got no HTTP reply at all. OnRequest runs
// inside each request, as events handled by the main loop during a real request would.
inline constexpr const char* kNoReply = "<no reply>";

class FakeHttp : public IHttpClient {
public:
    // Only the exact text kNoReply becomes a failed request. Any other text, "FAIL" included,
    // counts as a received reply.
    HttpReply Get(const std::string& url) override {
        std::string text = GetText(url);
        if (text == kNoReply) {
            return HttpReply{false, "FAIL", "Connection refused"};
        }
        return HttpReply{true, std::move(text), {}};
    }
    // Records the url and runs OnRequest before choosing the reply. With Replies {A, B}, the calls
    // return A (popped), then B, then B again; with an empty deque, they return "FAIL".
    std::string GetText(const std::string& url) override {
        Requests.push_back(url);
        if (OnRequest) {
            OnRequest();
        }
        if (Replies.size() > 1) {
            std::string reply = Replies.front();
            Replies.pop_front();
            return reply;
        }
        return Replies.empty() ? "FAIL" : Replies.front();
    }
    bool DownloadToFile(const std::string& url, const std::filesystem::path& path) override {
        Downloads.push_back(url);
        if (OnRequest) {
            OnRequest();
        }
        // Without VersionFile, the download fails and no file is created. With it, the bytes are
        // written, and the result is the stream's state after writing.
        if (!VersionFile) {
            return false;
        }
        std::ofstream out(path, std::ios::binary);
        out << *VersionFile;
        return static_cast<bool>(out);
    }
    std::deque<std::string> Replies;
    std::function<void()> OnRequest;
    std::vector<std::string> Requests;
    std::vector<std::string> Downloads;
    std::optional<std::string> VersionFile;
};

class FakeLauncher : public IProcessLauncher {
public:
    void LaunchDetached(const TProcessLaunch& launch) override { Launches.push_back(launch); }
    std::vector<TProcessLaunch> Launches;
};

class FakeApplication : public IApplication {
public:
    void Terminate() override { Terminated = true; }
    void ProcessPendingEvents() override { ++Pumps; }
    bool Terminated = false;
    int Pumps = 0;
};

class FakeReceiver : public IReceiver {
public:
    void SetPort(int port) override { Port = port; }
    void Activate() override {
        // An error throws before any state changes, so Listening and Activations stay as they
        // were.
        if (!ActivateError.empty()) {
            throw Exception(ActivateError);
        }
        Listening = true;
        ++Activations;
    }
    void Deactivate() override { Listening = false; }
    bool IsListening() const override { return Listening; }
    int Port = 9220;
    bool Listening = false;
    int Activations = 0;
    std::string ActivateError;
};

// Records every notification; answers with ids 1, 2, ... (or the same id when one is replaced), or
// with no id at all when Answer is false. Pending answers wait until Deliver() when Hold is set.
class FakeDesktopNotifications : public IDesktopNotifications {
public:
    // Each answer is queued with a copy of the notification and its done. With Hold unset, it is
    // delivered at once, so done runs inside Notify. Answer is read at delivery, not when Notify
    // is called.
    void Notify(const TDesktopNotification& notification, NotifyDone done) override {
        Sent.push_back(notification);
        Pending.push_back([this, notification, done] {
            if (!Answer) {
                done(std::nullopt, "org.freedesktop.DBus.Error.ServiceUnknown");
                return;
            }
            // A new notification takes the next id, while a replacement gets its own ReplacesId
            // back without advancing the counter: replaces 0 gives 1, replaces 1 gives 1, and
            // replaces 0 again gives 2.
            done(notification.ReplacesId != 0 ? notification.ReplacesId : ++m_lastId, "");
        });
        if (!Hold) {
            Deliver();
        }
    }
    void Deliver() {
        while (!Pending.empty()) {
            // The answer is moved out and popped before it runs, so an answer that calls Notify
            // can queue more; this loop delivers those too.
            auto answer = std::move(Pending.front());
            Pending.pop_front();
            answer();
        }
    }
    bool BodyMarkup() const override { return Markup; }
    TDesktopQuietState QuietState() const override { return Quiet; }
    void SetListener(IDesktopNotificationsListener* listener) override { Listener = listener; }
    // Stores the state before telling the listener, so a listener that reads QuietState() sees the
    // new value.
    void SetQuiet(TDesktopQuietState state) {
        Quiet = state;
        if (Listener) {
            Listener->DesktopQuietStateChanged();
        }
    }

    std::vector<TDesktopNotification> Sent;
    std::deque<std::function<void()>> Pending;
    bool Answer = true;
    bool Hold = false;
    bool Markup = true;
    TDesktopQuietState Quiet;
    IDesktopNotificationsListener* Listener = nullptr;

private:
    std::uint32_t m_lastId = 0;
};

// Builds the sign-in reply text: LoginReply("SUCCESS", "K-123") gives
// {"result":{"serviceMessage":{"resultStatus":"SUCCESS","resultKey":"K-123"}}}.
inline std::string LoginReply(const std::string& status, const std::string& key) {
    return R"({"result":{"serviceMessage":{"resultStatus":")" + status + R"(","resultKey":")" +
           key + R"("}}})";
}
inline const std::string kSuccessReply = LoginReply("SUCCESS", "K-123");
inline const std::string kFailReply = LoginReply("FAIL", "");

// A controller on fakes, its program folder in a temporary folder.
class ClientFixture {
public:
    // notifications: the desktop's notification service (null: the fake below).
    explicit ClientFixture(IDesktopNotifications* notifications = nullptr) {
        // Every folder lies under the program folder inside Temp, and the settings folder is the
        // program folder itself.
        Paths.ProgramFolder = Temp.Path() / "program";
        Paths.SettingsFolder = Paths.ProgramFolder;
        Paths.LogFolder = Paths.ProgramFolder / "logs";
        Paths.TempFolder = Paths.ProgramFolder / "Temp";
        Paths.DataFolder = Paths.ProgramFolder / "data";
        std::filesystem::create_directories(Paths.ProgramFolder);
        // Null selects the member fake. A pointer that is passed in is not owned here and must
        // outlive Client.
        m_notifications = notifications ? notifications : &Notifications;
        BuildClient();
    }

    // (Re)builds the controller on the fakes with the current Paths.
    void BuildClient() {
        // Builds the controller on these fakes, so a rebuild picks up any changes to Paths. The
        // log callback appends each line to Log and captures this, so the fixture must stay where
        // it is while Client lives.
        Client = std::make_unique<TfrmClient>(TClientPlatform{
            Timers, Dialogs, Page, Tray, Window, Popup, Sound, Autostart, Connectivity, Http,
            Launcher, Application, Receiver, Browser, Forms, Paths, Paths.ProgramFolder / "nuvik",
            [this](std::string_view line) { Log.emplace_back(line); }, m_notifications});
    }

    void WriteSettings(const std::string& text) const {
        std::ofstream(Paths.SettingsFile(), std::ios::binary) << text;
    }
    // When there is no settings file, this gives an empty string.
    std::string ReadSettings() const {
        std::ifstream in(Paths.SettingsFile(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void CreateUpdater() const {
        // Only writes the script; the file is not made executable.
        std::ofstream(Paths.ProgramFolder / "UpdateNuvik") << "#!/bin/sh\n";
    }

    // Fills the sign-in fields as the page would.
    void EnterCredentials(const std::string& id, const std::string& password, bool autoLog) {
        Client->edLoginID = id;
        Client->edPwd = password;
        Client->cbAutoLog = autoLog;
    }

    // Temp is declared first and Client last, so the controller is destroyed before the fakes it
    // refers to, and the folder is removed after everything else.
    TempFolder Temp;
    AppPaths Paths;
    FakeTimerFactory Timers;
    FakeDialogs Dialogs;
    FakePage Page;
    FakeTray Tray;
    FakeWindow Window;
    FakePopup Popup;
    FakeSound Sound;
    FakeAutostart Autostart;
    FakeConnectivity Connectivity;
    FakeHttp Http;
    FakeLauncher Launcher;
    FakeApplication Application;
    FakeReceiver Receiver;
    FakeBrowser Browser;
    FakeForms Forms;
    FakeDesktopNotifications Notifications;
    std::vector<std::string> Log;
    std::unique_ptr<TfrmClient> Client;

private:
    // Either &Notifications or the service given to the constructor; never null after
    // construction.
    IDesktopNotifications* m_notifications = nullptr;
};

}  // namespace nuvik::test
