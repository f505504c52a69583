// The path a push takes through the client after the socket: receiver, daily log file, hand-over
// to the main thread, message store and the controller's timers, with 4 senders pushing 4,000
// messages at once, beside a minimal blocking accept-read-close loop in C taking turns with it.
//
// The main thread is a real GLib main loop with the program's own dispatcher and timers; what
// would reach the screen (page, popup, tray, sound) is faked, so no display is needed. Variants
// show where the time goes: the log written as it used to be (the file opened and closed for every
// line), and no log at all.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClientFakes.h"
#include "LoopbackSupport.h"
#include "accept_loop_baseline.h"
#include "uLog.h"
#include "uMainThreadDispatcherGLib.h"
#include "uPaths.h"
#include "uReceiverBinding.h"
#include "uTimerGLib.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSenders = 4;
constexpr int kPushesPerSender = 1000;
constexpr int kPushes = kSenders * kPushesPerSender;
constexpr std::size_t kMessageBytes = 300;
constexpr auto kSettleDeadline = 60s;
const std::string kKey = "9f3c2a7be1d04c58a6f0e2b7c4d19a8e";

std::string TypicalMessage(int n) {
    std::string text = R"({"sessionId":")" + kKey + R"(","id":")" + std::to_string(n) +
                       R"(","type":"NOTICE","title":"Maintenance",)"
                       R"("url":"https://intranet.example.com/board/notice/view?id=154",)"
                       R"("contents":")";
    text += std::string(kMessageBytes - std::min(kMessageBytes - 2, text.size()) - 2, 'x');
    return text + "\"}";
}

// Each sender pushes from its own loopback address, as separate servers' workers would.
int Connect(int port, int sender) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int deferPort = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &deferPort, sizeof deferPort);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 16 + static_cast<unsigned>(sender));
    ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes the message, ends the stream and waits for the receiver's close.
bool PushOne(int port, int sender, const std::string& message) {
    return nuvik::test::PushAndAwaitClose(Connect(port, sender), message);
}

// Starts the senders; the calling thread keeps running `pump` until they are done and done() holds.
template <typename Pump, typename Done>
long PushAll(int port, Pump pump, Done done) {
    std::atomic<long> failed{0};
    std::atomic<int> running{kSenders};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kPushesPerSender; ++i) {
                failed += PushOne(port, s, TypicalMessage(s * kPushesPerSender + i)) ? 0 : 1;
            }
            --running;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + kSettleDeadline;
    while ((running > 0 || !done()) && std::chrono::steady_clock::now() < deadline) {
        pump();
    }
    for (auto& sender : senders) {
        sender.join();
    }
    return failed;
}

// The log as it was written before: folder check, open, append, close for every line.
void WriteReopeningEveryLine(const std::filesystem::path& folder, std::string_view text) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::ofstream out(folder / ("logs_" + nuvik::FormatLogDate(nuvik::SystemLocalTime()) + ".log"),
                      std::ios::binary | std::ios::app);
    out << nuvik::FormatLogStamp(nuvik::SystemLocalTime()) << '\t' << text << "\r\n";
}

enum class LogVariant { KeptOpen, ReopenedEveryLine, None };

nuvik::LogSink SinkFor(LogVariant variant, const std::filesystem::path& folder) {
    switch (variant) {
        case LogVariant::KeptOpen:
            return nuvik::DefaultLogSink();
        case LogVariant::ReopenedEveryLine:
            return [folder](std::string_view line, nuvik::LogKind) {
                WriteReopeningEveryLine(folder, line);
            };
        case LogVariant::None:
            break;
    }
    return [](std::string_view, nuvik::LogKind) {};
}

// The controller on fakes for what is on screen, with the GLib dispatcher and timers.
struct ClientRig : nuvik::test::ClientFixture {
    explicit ClientRig(LogVariant variant)
        : Receiver(Dispatcher, nuvik::ReceiverOptions{}, SinkFor(variant, Paths.LogFolder)) {
        nuvik::AppPaths paths = nuvik::GetAppPaths();
        paths.LogFolder = Paths.LogFolder;
        nuvik::SetAppPaths(paths);
        Client = std::make_unique<nuvik::TfrmClient>(nuvik::TClientPlatform{
            GTimers, Dialogs, Page, Tray, Window, Popup, Sound, Autostart, Connectivity, Http,
            Launcher, Application, Receiver, Browser, Forms, Paths, Paths.ProgramFolder / "nuvik",
            {}});
        Receiver.Bind(*Client, Client->LoginInfo.SessionKey, Client->edEncoding);
        Client->LoginInfo.SessionKey = kKey;
        Client->edPort = std::to_string(nuvik::test::FreePort());
        Client->WebBrowser1DocumentComplete();  // Timer1, Timer2 running as in the program
        Receiver.SetPort(std::stoi(Client->edPort));
        Receiver.Activate();
    }
    ~ClientRig() {
        Receiver.Unbind();
        Client.reset();
        Dispatcher.Shutdown();
    }

    nuvik::GTimerFactory GTimers;
    nuvik::GMainThreadDispatcher Dispatcher;
    nuvik::ReceiverBinding Receiver;
};

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The C loop and the client take turns, so that both see the same load on a shared machine; the
// figures are pushes per second over all turns, and their ratio.
void RunBesideCLoop(benchmark::State& state, LogVariant variant) {
    ClientRig rig(variant);
    baseline_server* server = baseline_start();
    const int port = std::stoi(rig.Client->edPort);
    long failed = 0;
    double clientSeconds = 0;
    double loopSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        failed += PushAll(
            baseline_port(server), [] { std::this_thread::sleep_for(1ms); }, [] { return true; });
        loopSeconds += Seconds(std::chrono::steady_clock::now() - start);

        start = std::chrono::steady_clock::now();
        const int target = rig.Client->MessageList.Count() + kPushes;
        failed += PushAll(
            port, [] { g_main_context_iteration(nullptr, TRUE); },
            [&] { return rig.Client->MessageList.Count() >= target; });
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        clientSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    baseline_stop(server);
    const double pushes = static_cast<double>(state.iterations()) * kPushes;
    state.counters["client_per_s"] = pushes / clientSeconds;
    state.counters["c_loop_per_s"] = pushes / loopSeconds;
    state.counters["ratio"] = loopSeconds / clientSeconds;
    state.counters["failed"] = static_cast<double>(failed);
}

void BM_ClientPath(benchmark::State& state) {
    RunBesideCLoop(state, LogVariant::KeptOpen);
}
void BM_ClientPathLogReopenedEveryLine(benchmark::State& state) {
    RunBesideCLoop(state, LogVariant::ReopenedEveryLine);
}
void BM_ClientPathNoLog(benchmark::State& state) {
    RunBesideCLoop(state, LogVariant::None);
}

BENCHMARK(BM_ClientPath)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPathLogReopenedEveryLine)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPathNoLog)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
