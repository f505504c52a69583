// Messages per second through the receiver beside a minimal blocking accept-read-close loop in C,
// with the same pushers; good pushes while hostile connections hold every slot; and the memory
// that idle connections held open to the receiver cost.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSupport.h"
#include "accept_loop_baseline.h"
#include "uMessageReceiver.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMessageBytes = 300;
constexpr int kIdleConnections = 1000;
constexpr auto kSettleDeadline = 30s;
const std::string kKey = "9f3c2a7be1d04c58a6f0e2b7c4d19a8e";

std::string TypicalMessage() {
    std::string text = R"({"sessionId":")" + kKey +
                       R"(","id":"20261212-000154","type":"NOTICE","title":"Maintenance",)"
                       R"("url":"https://intranet.example.com/board/notice/view?id=154",)"
                       R"("contents":")";
    text += std::string(kMessageBytes - text.size() - 2, 'x');
    return text + "\"}";
}

using nuvik::test::FreePort;

// Tens of thousands of short connections a second leave as many ports in TIME_WAIT on the
// pushing side; spreading the source over loopback addresses gives each its own port range.
void BindSpreadSource(int fd) {
    constexpr unsigned kSourceAddresses = 250;
    static std::atomic<unsigned> next{0};
    const int deferPort = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &deferPort, sizeof deferPort);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + next++ % kSourceAddresses);
    ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    BindSpreadSource(fd);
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

// Connect, write the message, end the stream and wait until the server has closed: a message
// counts once the server has read all of it.
bool PushOne(int port, const std::string& message) {
    return nuvik::test::PushAndAwaitClose(Connect(port), message);
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Runs main-thread work at once on the posting thread: the measurement is of the receiver.
class InlineDispatcher : public nuvik::MainThreadDispatcher {
public:
    void Post(std::function<void()> task) override { task(); }
};

class CountingSink : public nuvik::ReceptionSink {
public:
    void ReceptionStarted() override {}
    void MessageAccepted(nuvik::TJsonMsg) override { ++Accepted; }
    void ReceptionFailed() override {}
    void ReceptionFinished() override { ++Finished; }

    std::atomic<long> Accepted{0};
    std::atomic<long> Finished{0};
};

struct ReceiverRig {
    explicit ReceiverRig(int port, nuvik::ReceiverOptions options = {})
        : Port(port),
          Receiver(Dispatcher, Sink, SessionKey, Encoding, options, [this](std::string_view line, nuvik::LogKind) {
              Connects += line.find(" Connection from ") != std::string_view::npos;
          }) {
        Receiver.SetPort(port);
        Receiver.Activate();
    }

    nuvik::SharedText SessionKey{kKey};
    nuvik::SharedText Encoding{"EUC-KR"};
    InlineDispatcher Dispatcher;
    CountingSink Sink;
    std::atomic<long> Connects{0};
    int Port;
    nuvik::MessageReceiver Receiver;
};

template <typename Done>
void WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kSettleDeadline;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
}

void RunPushers(benchmark::State& state, int port) {
    const std::string message = TypicalMessage();
    long failures = 0;
    for (auto _ : state) {
        failures += PushOne(port, message) ? 0 : 1;
    }
    state.SetItemsProcessed(state.iterations() - failures);
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failures));
}

// One receiver and one C server for the whole run, started by whichever pusher thread comes first.
ReceiverRig& SharedReceiver() {
    static ReceiverRig* rig = new ReceiverRig(FreePort());
    return *rig;
}

baseline_server* SharedBaseline() {
    static baseline_server* server = baseline_start();
    return server;
}

void BM_Receiver(benchmark::State& state) {
    ReceiverRig& rig = SharedReceiver();
    RunPushers(state, rig.Port);
}
BENCHMARK(BM_Receiver)->Threads(1)->Threads(8)->UseRealTime();

// Hostile hosts keep every slot of the receiver taken: each connection sends nothing, and one that
// the receiver closes (to make room, or at the deadline) is opened again at once. Eight hosts,
// each at its own limit.
class Siege {
public:
    explicit Siege(int port) : m_port(port), m_thread([this] { Run(); }) {}
    ~Siege() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Siege(const Siege&) = delete;
    Siege& operator=(const Siege&) = delete;

    long Reconnects() const { return m_reconnects; }

private:
    int Open(std::size_t slot) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr =
            htonl((127u << 24) + (3u << 8) + 10u + static_cast<unsigned>(slot / 8));
        ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }

    void Run() {
        for (std::size_t i = 0; i < m_fds.size(); ++i) {
            m_fds[i] = Open(i);
        }
        std::vector<pollfd> waits(m_fds.size());
        while (!m_stop) {
            for (std::size_t i = 0; i < m_fds.size(); ++i) {
                waits[i] = {m_fds[i], POLLIN, 0};
            }
            if (::poll(waits.data(), waits.size(), 10) <= 0) {
                continue;
            }
            for (std::size_t i = 0; i < m_fds.size(); ++i) {
                if (waits[i].revents != 0) {
                    ::close(m_fds[i]);
                    m_fds[i] = Open(i);
                    ++m_reconnects;
                }
            }
        }
    }

    int m_port;
    std::array<int, nuvik::kMaxOpenConnections> m_fds{};
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_reconnects{0};
    std::thread m_thread;
};

// Good pushes while the siege holds every slot, beside the same pushes with none, taking turns
// so that both see the same load on a shared machine.
void BM_ReceiverUnderSiege(benchmark::State& state) {
    constexpr int kPushesPerTurn = 500;
    const std::string message = TypicalMessage();
    ReceiverRig quiet(FreePort());
    ReceiverRig besieged(FreePort());
    Siege siege(besieged.Port);
    WaitFor([&] { return besieged.Connects >= static_cast<long>(nuvik::kMaxOpenConnections); });
    double quietSeconds = 0;
    double besiegedSeconds = 0;
    long failed = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPushesPerTurn; ++i) {
            failed += PushOne(quiet.Port, message) ? 0 : 1;
        }
        quietSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPushesPerTurn; ++i) {
            failed += PushOne(besieged.Port, message) ? 0 : 1;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        besiegedSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double pushes = static_cast<double>(state.iterations()) * kPushesPerTurn;
    state.counters["quiet_per_s"] = pushes / quietSeconds;
    state.counters["besieged_per_s"] = pushes / besiegedSeconds;
    state.counters["ratio"] = quietSeconds / besiegedSeconds;
    state.counters["accepted_besieged"] = static_cast<double>(besieged.Sink.Accepted.load());
    state.counters["hostile_reconnects"] = static_cast<double>(siege.Reconnects());
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_ReceiverUnderSiege)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BlockingAcceptLoopInC(benchmark::State& state) {
    baseline_server* server = SharedBaseline();
    RunPushers(state, baseline_port(server));
}
BENCHMARK(BM_BlockingAcceptLoopInC)->Threads(1)->Threads(8)->UseRealTime();

// Resident memory added by idle connections held open to the receiver (the connection limit
// raised for the measurement). The pushers' ends live in this process too but cost only kernel
// memory, which VmRSS does not count.
void BM_IdleConnectionsMemory(benchmark::State& state) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    for (auto _ : state) {
        nuvik::ReceiverOptions options;
        options.MaxOpenConnections = kIdleConnections * 2;
        const int port = FreePort();
        ReceiverRig rig(port, options);
        std::vector<int> peers;
        peers.reserve(kIdleConnections);
        const long before = ResidentKiB();
        for (int i = 0; i < kIdleConnections; ++i) {
            peers.push_back(Connect(port));
        }
        WaitFor([&] { return rig.Connects >= kIdleConnections; });
        const long after = ResidentKiB();
        state.counters["connections"] = static_cast<double>(rig.Connects.load());
        state.counters["rss_delta_KiB"] = static_cast<double>(after - before);
        state.counters["bytes_per_connection"] =
            static_cast<double>(after - before) * 1024.0 / kIdleConnections;
        for (int fd : peers) {
            ::close(fd);
        }
        WaitFor([&] { return rig.Sink.Finished >= kIdleConnections; });
    }
}
BENCHMARK(BM_IdleConnectionsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
