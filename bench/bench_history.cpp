// Kept messages: one accepted message written on the main thread (median and p99 of single
// writes), the sign-in's load of 10,000 kept messages into the store with the refresh script for
// the list built (no display: the page only takes the script text), and the file size for 10,000
// messages of about 300 bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "uClientMain.h"
#include "uMessageHistory.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;

constexpr int kKeptMessages = 10000;
const THistoryAccount kAccount{"127.0.0.1:8080", "demo"};

// Platform stand-ins that do nothing; the page takes the script text and reports a clean run.
struct QuietTimer : ITimer {
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool Enabled() const override { return m_enabled; }
    std::chrono::milliseconds Interval() const override { return {}; }
    bool m_enabled = false;
};
struct QuietTimers : ITimerFactory {
    std::unique_ptr<ITimer> CreateTimer(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<QuietTimer>();
    }
};
struct QuietDialogs : IDialogs {
    void ShowInformation(const std::string&) override {}
    bool AskOkCancel(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> ChooseFile(const std::string&) override { return {}; }
};
struct TakingPage : IClientPage {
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
    bool IsVisible() const override { return false; }
    void SetTopmost(bool) override {}
    void MoveToBottomRight(int) override {}
    void SetBusyCursor(bool) override {}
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
    bool IsConnected() override { return true; }
    std::string LocalIpv4(const std::string&) override { return "127.0.0.1"; }
};
struct QuietHttp : IHttpClient {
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

struct BenchFolder {
    BenchFolder() : Path(fs::temp_directory_path() / ("nuvik-bench-history-" + std::to_string(getpid()))) {
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    fs::path Path;
};

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::uintmax_t SizeOrZero(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

void BM_StoreOneMessage(benchmark::State& state) {
    BenchFolder folder;
    TMessageHistory history(folder.Path / kHistoryFileName);
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        const TJsonMsg msg = TypicalMessage(n++);
        const auto start = std::chrono::steady_clock::now();
        history.Store(kAccount, msg, Now());
        micros.push_back(std::chrono::duration<double, std::micro>(
                             std::chrono::steady_clock::now() - start)
                             .count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_StoreOneMessage)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// What a sign-in does with keeping on: open the file, drop expired messages, load the user's
// 10,000 messages into the store and build the list's refresh script.
void BM_SignInLoadAndShow(benchmark::State& state) {
    BenchFolder folder;
    AppPaths paths;
    paths.ProgramFolder = folder.Path;
    paths.SettingsFolder = folder.Path;
    paths.LogFolder = folder.Path / "logs";
    paths.TempFolder = folder.Path / "Temp";
    paths.DataFolder = folder.Path / "data";
    {
        TMessageHistory history(paths.HistoryFile());
        for (int i = 0; i < kKeptMessages; ++i) {
            history.Store(kAccount, TypicalMessage(i), Now());
        }
    }
    std::ofstream(paths.SettingsFile()) << "[Option]\nKeepMessages=1\n";

    QuietTimers timers;
    QuietDialogs dialogs;
    TakingPage page;
    QuietTray tray;
    QuietWindow window;
    QuietPopup popup;
    QuietSound sound;
    QuietAutostart autostart;
    QuietConnectivity connectivity;
    QuietHttp http;
    QuietLauncher launcher;
    QuietApplication application;
    QuietReceiver receiver;
    QuietBrowser browser;
    QuietForms forms;
    int loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<TfrmClient>(TClientPlatform{
            timers, dialogs, page, tray, window, popup, sound, autostart, connectivity, http,
            launcher, application, receiver, browser, forms, paths, paths.ProgramFolder / "nuvik",
            [](std::string_view) {}});
        client->LoadSettings();
        client->edSvrIP = kAccount.Server;
        client->edLoginID = kAccount.LoginId;
        state.ResumeTiming();
        client->LoadKeptMessages();
        state.PauseTiming();
        loaded = client->MessageList.Count();
        client.reset();
        state.ResumeTiming();
    }
    state.counters["loaded"] = loaded;
    state.counters["script_bytes"] = static_cast<double>(page.Bytes);
}
BENCHMARK(BM_SignInLoadAndShow)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_FileSizeFor10000(benchmark::State& state) {
    BenchFolder folder;
    const fs::path file = folder.Path / kHistoryFileName;
    std::size_t textBytes = 0;
    for (auto _ : state) {
        TMessageHistory history(file);
        for (int i = 0; i < kKeptMessages; ++i) {
            const TJsonMsg msg = TypicalMessage(i);
            textBytes += msg.JsonString.size();
            history.Store(kAccount, msg, Now());
        }
    }
    state.counters["message_bytes_avg"] = static_cast<double>(textBytes) / kKeptMessages;
    // The log as a running program leaves it, and the file alone after a checkpoint.
    state.counters["db_plus_wal_bytes"] =
        static_cast<double>(SizeOrZero(file) + SizeOrZero(file.string() + "-wal"));
    {
        TSqliteDatabase db = TSqliteDatabase::Open(file, std::chrono::milliseconds(1000));
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    state.counters["db_bytes"] = static_cast<double>(SizeOrZero(file));
}
BENCHMARK(BM_FileSizeFor10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nuvik

BENCHMARK_MAIN();
