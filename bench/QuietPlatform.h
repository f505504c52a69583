// Platform stand-ins for benchmarks that drive the controller without a desktop, and a typical
// stored message.
#pragma once

#include <string>
#include <string_view>

#include "uClientMain.h"

namespace nuvik::bench {

// Platform stand-ins that do nothing; the page takes the script text and reports a clean run.
struct QuietTimer : ITimer {
    // Keeps only the enabled flag, so code that sets it reads back its own value; Interval reports
    // zero.
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool Enabled() const override { return m_enabled; }
    std::chrono::milliseconds Interval() const override { return {}; }
    bool m_enabled = false;
};
struct QuietTimers : ITimerFactory {
    // Interval and callback are dropped, so no timer made here ever fires; each call returns a new
    // QuietTimer owned by the caller.
    std::unique_ptr<ITimer> CreateTimer(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<QuietTimer>();
    }
};
struct QuietDialogs : IDialogs {
    void ShowInformation(const std::string&) override {}
    // Every confirmation is answered as OK, and every file choice comes back empty, as if
    // cancelled.
    bool AskOkCancel(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> ChooseFile(const std::string&) override { return {}; }
};
struct TakingPage : IClientPage {
    // The completion runs synchronously before RunScript returns. Bytes is overwritten, not added
    // to, so it holds the size of the latest script only.
    void RunScript(const std::string& script, std::function<void(ScriptOutcome)> done) override {
        Bytes = script.size();
        done(ScriptOutcome::Ran());
    }
    std::size_t Bytes = 0;
};
struct QuietTray : ITrayWindow {
    void SetLoginItemEnabled(bool) override {}
    void SetLogoutItemEnabled(bool) override {}
    void SetOnlineState(const std::string&) override {}
    std::string OnlineState() const override { return {}; }
};
struct QuietWindow : IClientWindow {
    void Show() override {}
    void Hide() override {}
    // Show and Hide leave Visible untouched; only a benchmark writing the field changes it.
    bool IsVisible() const override { return Visible; }
    void SetTopmost(bool) override {}
    void MoveToBottomRight(int) override {}
    void SetBusyCursor(bool) override {}
    bool Visible = false;
};
struct QuietPopup : IPopupWindow {
    void ShowNewest() override {}
    void Hide() override {}
    bool IsVisible() const override { return false; }
};
struct QuietSound : ISoundPlayer {
    void PlayFile(const std::string&) override {}
};
struct QuietAutostart : IAutostartEntry {
    void Write(const std::filesystem::path&) override {}
    void Remove() override {}
};
struct QuietConnectivity : IConnectivity {
    // Reports a connection and the loopback address whatever host is asked about.
    bool IsConnected() override { return true; }
    std::string LocalIpv4(const std::string&) override { return "127.0.0.1"; }
};
struct QuietHttp : IHttpClient {
    // Every address yields the text "FAIL", and every download reports false without touching the
    // path.
    std::string GetText(const std::string&) override { return "FAIL"; }
    bool DownloadToFile(const std::string&, const std::filesystem::path&) override { return false; }
};
struct QuietLauncher : IProcessLauncher {
    void LaunchDetached(const TProcessLaunch&) override {}
};
struct QuietApplication : IApplication {
    void Terminate() override {}
    void ProcessPendingEvents() override {}
};
struct QuietReceiver : IReceiver {
    void SetPort(int) override {}
    void Activate() override {}
    void Deactivate() override {}
    // Reports listening even though SetPort and Activate do nothing.
    bool IsListening() const override { return true; }
};
struct QuietBrowser : IBrowser {
    void OpenUrl(const std::string&) override {}
};
struct QuietForms : IForms {
    void HideForm(TFormId) override {}
    void ShowAlertTest(std::chrono::milliseconds) override {}
};

// A message as the development server pushes it: about 300 bytes, Korean title and contents.
TJsonMsg TypicalMessage(int n) {
    TJsonMsg msg;
    // The number n goes into the id, title and url, so calls with different n give distinct
    // messages.
    msg.MsgId = "n-" + std::to_string(n);
    msg.SessionId = "5c7e2a91-3d4b-4f60-8e1a-b2c9d0f47a36";
    msg.MsgType = "NOTICE";
    msg.Title = "점검 안내 " + std::to_string(n);
    msg.Url = "http://example.org/notice/" + std::to_string(n);
    msg.Contents = "오늘 밤 10시부터 시스템 점검이 있습니다.\r\n이용에 참고하세요.";
    msg.JsonString = R"({"sessionId":"5c7e2a91-3d4b-4f60-8e1a-b2c9d0f47a36","id":")" + msg.MsgId +
                     R"(","type":"NOTICE","title":"\uc810\uac80 \uc548\ub0b4 )" +
                     std::to_string(n) + R"(","url":"http://example.org/notice/)" +
                     std::to_string(n) +
                     R"(","contents":"\uc624\ub298 \ubc24 10\uc2dc\ubd80\ud130 \uc2dc\uc2a4\ud15c )"
                     R"(\uc810\uac80\uc774 \uc788\uc2b5\ub2c8\ub2e4.\n\uc774\uc6a9\uc5d0 )"
                     R"(\ucc38\uace0\ud558\uc138\uc694."})";
    return msg;
}

// Every stand-in at once, and the platform a client is built on.
struct QuietPlatform {
    QuietTimers Timers;
    QuietDialogs Dialogs;
    TakingPage Page;
    QuietTray Tray;
    QuietWindow Window;
    QuietPopup Popup;
    QuietSound Sound;
    QuietAutostart Autostart;
    QuietConnectivity Connectivity;
    QuietHttp Http;
    QuietLauncher Launcher;
    QuietApplication Application;
    QuietReceiver Receiver;
    QuietBrowser Browser;
    QuietForms Forms;

    // Builds the platform from these members and the given paths; the program-data folder is
    // ProgramFolder plus "nuvik" (for ProgramFolder /tmp/b, /tmp/b/nuvik), and the last argument
    // is a callable that ignores its text.
    TClientPlatform For(const AppPaths& paths) {
        return TClientPlatform{Timers,
                               Dialogs,
                               Page,
                               Tray,
                               Window,
                               Popup,
                               Sound,
                               Autostart,
                               Connectivity,
                               Http,
                               Launcher,
                               Application,
                               Receiver,
                               Browser,
                               Forms,
                               paths,
                               paths.ProgramFolder / "nuvik",
                               [](std::string_view) {}};
    }
};

}  // namespace nuvik::bench
