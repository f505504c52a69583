// The push channel: a TCP server on which the notification server connects, writes one JSON
// message and closes. Accepted messages reach the main thread through a MainThreadDispatcher;
// sockets are served by one I/O thread that the receiver owns and that never waits for the main
// thread.
#pragma once

#include <asio/awaitable.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <asio/socket_base.hpp>

#include "uLog.h"
#include "uMainThreadDispatcher.h"
#include "uReceptionSink.h"
#include "uRecords.h"

namespace nuvik {

class ReceiverConnection;
class ReceiveError;

inline constexpr int kDefaultReceiverPort = 9220;
// One I/O thread accepts as fast as the kernel queues, so a long queue only absorbs a burst of
// pushes that would otherwise wait for the sender's SYN retry (a second or more). The kernel
// caps it at net.core.somaxconn.
inline constexpr int kListenBacklog = asio::socket_base::max_listen_connections;
inline constexpr std::size_t kInitialReceiveBufferBytes = 1000;
inline constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds kReceiveIdleTimeout{30'000};
// From accept to the peer's close; a real server writes a message in milliseconds.
inline constexpr std::chrono::milliseconds kMessageDeadline{5'000};
// When all slots are taken, the longest-open connection makes room for the new one; a single
// address holds at most kMaxConnectionsPerPeer of them, so one host cannot take them all.
inline constexpr std::size_t kMaxOpenConnections = 64;
inline constexpr std::size_t kMaxConnectionsPerPeer = 8;
inline constexpr std::chrono::milliseconds kReceiverStopTimeout{5'000};

inline constexpr std::string_view kPortInUseText =
    "Could not bind socket. Address and port are already in use.";
inline constexpr std::string_view kStopTimeoutText = "Terminate Thread Timeout";

// Bounds of the receiver; tests and measurements lower or raise them.
struct ReceiverOptions {
    std::size_t InitialBufferBytes = kInitialReceiveBufferBytes;
    std::size_t MaxMessageBytes = kMaxMessageBytes;
    std::chrono::milliseconds IdleTimeout = kReceiveIdleTimeout;
    std::chrono::milliseconds MessageDeadline = kMessageDeadline;
    std::size_t MaxOpenConnections = kMaxOpenConnections;
    std::size_t MaxConnectionsPerPeer = kMaxConnectionsPerPeer;
    int ListenBacklog = kListenBacklog;
    std::chrono::milliseconds StopTimeout = kReceiverStopTimeout;
};

// Where the receiver's log lines go; called on the I/O thread.
using LogSink = std::function<void(std::string_view line, LogKind kind)>;
LogSink DefaultLogSink();

class MessageReceiver {
public:
    // sessionKey and encoding are read on the I/O thread while the main thread may replace them;
    // all referenced objects must outlive the receiver, and the sink every task posted for it.
    MessageReceiver(MainThreadDispatcher& dispatcher, ReceptionSink& sink,
                    const SharedText& sessionKey, const SharedText& encoding,
                    ReceiverOptions options = {}, LogSink log = DefaultLogSink());
    ~MessageReceiver();
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    // The port of the next activation.
    void SetPort(int port);
    // Listens on every local IPv4 address; nothing happens when already listening. Throws
    // Exception(kPortInUseText) when the port is taken, Exception for any other failure.
    void Activate();
    // Stops listening and closes every open connection (a partial message is dropped), then
    // waits for the I/O thread; throws Exception(kStopTimeoutText) when it has not finished
    // within the stop timeout. Nothing happens when not listening. Not for the I/O thread.
    void Deactivate();
    bool IsListening() const { return m_listening.load(); }

private:
    struct Listener;

    asio::awaitable<void> AcceptConnections(Listener& listener);
    asio::awaitable<void> ServeConnection(Listener& listener,
                                          std::shared_ptr<ReceiverConnection> connection);
    void IdTCPServerConnect(ReceiverConnection& connection);
    asio::awaitable<void> IdTCPServerExecute(ReceiverConnection& connection);
    void IdTCPServerDisconnect(ReceiverConnection& connection);

    bool SessionKeyMatches(const TJsonMsg& msg);
    bool Admit(Listener& listener, const std::string& address, const std::string& peer);
    void LogReceiveFailure(const ReceiverConnection& connection, const ReceiveError& error);
    void LogNotUnderstood(const ReceiverConnection& connection, const std::exception& error,
                          const std::string& bytes);
    void PostToMain(std::function<void(ReceptionSink&)> action);
    void PostOutcome(std::optional<TJsonMsg> accepted, bool failed);
    void Log(std::string_view line, LogKind kind = LogKind::Event);
    bool StopAndWait(Listener& listener);
    static void RunIoThread(Listener& listener);
    static void CloseAll(Listener& listener);
    static void Forget(Listener& listener, const ReceiverConnection& connection);

    MainThreadDispatcher& m_dispatcher;
    ReceptionSink& m_sink;
    const SharedText& m_sessionKey;
    const SharedText& m_encoding;
    const ReceiverOptions m_options;
    const LogSink m_log;

    int m_port = kDefaultReceiverPort;
    std::atomic<bool> m_listening{false};
    std::unique_ptr<Listener> m_listener;
    // Listeners whose thread outlived the stop timeout; joined on destruction.
    std::vector<std::unique_ptr<Listener>> m_abandoned;
};

}  // namespace nuvik
