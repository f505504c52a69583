#include "uMessageReceiver.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>

#include "uErrors.h"
#include "uLog.h"
#include "uReceiverConnection.h"
#include "uReceiverText.h"

namespace nuvik {

namespace {

// After a failed accept (out of descriptors, say) the loop pauses instead of spinning.
constexpr std::chrono::milliseconds kAcceptRetryPause{100};
constexpr int kMaxPort = 65535;

using asio::ip::tcp;

// Runs one controller action on the main thread; a throw must not take the main loop down.
template <typename Action>
bool CallSink(Action&& action) {
    try {
        action();
        return true;
    } catch (...) {
        return false;
    }
}

void BindAndListen(tcp::acceptor& acceptor, int port, int backlog) {
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(port));
    asio::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        // Lets a new activation bind while connections of the last one linger in TIME_WAIT;
        // a socket still listening on the port is refused all the same.
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(backlog, error);
    }
    if (error == asio::error::address_in_use) {
        throw Exception(std::string(kPortInUseText));
    }
    if (error) {
        throw Exception("Could not bind socket. " + error.message());
    }
}

}  // namespace

LogSink DefaultLogSink() {
    return [](std::string_view line, LogKind kind) { WriteLog(line, kind); };
}

// One activation: its I/O context, listening socket, open connections and thread.
struct MessageReceiver::Listener {
    asio::io_context Io;  // declared first so that it is destroyed last
    tcp::acceptor Acceptor{Io};
    // I/O thread only: the open connections in the order they were accepted, and how many each
    // peer address holds.
    std::map<std::uint64_t, std::shared_ptr<ReceiverConnection>> Open;
    std::unordered_map<std::string, std::size_t> PerPeer;
    std::uint64_t NextSequence = 0;
    std::thread Thread;
    std::future<void> Finished;

    ~Listener() {
        if (Thread.joinable()) {
            Thread.join();
        }
    }
};

MessageReceiver::MessageReceiver(MainThreadDispatcher& dispatcher, ReceptionSink& sink,
                                 const SharedText& sessionKey, const SharedText& encoding,
                                 ReceiverOptions options, LogSink log)
    : m_dispatcher(dispatcher),
      m_sink(sink),
      m_sessionKey(sessionKey),
      m_encoding(encoding),
      m_options(options),
      m_log(log ? std::move(log) : DefaultLogSink()) {}

MessageReceiver::~MessageReceiver() {
    try {
        Deactivate();
    } catch (...) {
        // The late listener is among m_abandoned, whose members join their threads.
    }
}

void MessageReceiver::SetPort(int port) {
    m_port = port;
}

void MessageReceiver::Activate() {
    if (m_listening) {
        return;
    }
    if (m_port < 0 || m_port > kMaxPort) {
        throw Exception("Could not bind socket. Port " + std::to_string(m_port) +
                        " is out of range.");
    }
    auto listener = std::make_unique<Listener>();
    BindAndListen(listener->Acceptor, m_port, m_options.ListenBacklog);
    asio::co_spawn(listener->Io, AcceptConnections(*listener), asio::detached);

    std::promise<void> finished;
    listener->Finished = finished.get_future();
    listener->Thread = std::thread([&state = *listener, done = std::move(finished)]() mutable {
        RunIoThread(state);
        done.set_value();
    });
    m_listener = std::move(listener);
    m_listening = true;
}

void MessageReceiver::RunIoThread(Listener& listener) {
    for (;;) {
        try {
            listener.Io.run();
            break;
        } catch (...) {
            // Handlers catch their own failures; should one escape, keep serving.
        }
    }
    // After a stop that timed out, the port and the peers are released here, once the stuck
    // handler has returned.
    CloseAll(listener);
}

void MessageReceiver::CloseAll(Listener& listener) {
    asio::error_code ignored;
    listener.Acceptor.close(ignored);
    for (const auto& [sequence, connection] : listener.Open) {
        connection->Close(ReceiveFailure::Stopped);
    }
}

void MessageReceiver::Deactivate() {
    if (!m_listening) {
        return;
    }
    m_listening = false;
    auto listener = std::move(m_listener);
    if (!StopAndWait(*listener)) {
        // Still inside a handler: it ends on its own once the handler returns.
        m_abandoned.push_back(std::move(listener));
        throw Exception(std::string(kStopTimeoutText));
    }
}

bool MessageReceiver::StopAndWait(Listener& listener) {
    asio::post(listener.Io, [&listener] { CloseAll(listener); });
    if (listener.Finished.wait_for(m_options.StopTimeout) == std::future_status::ready) {
        return true;
    }
    listener.Io.stop();
    return false;
}

asio::awaitable<void> MessageReceiver::AcceptConnections(Listener& listener) {
    while (listener.Acceptor.is_open()) {
        asio::error_code error;
        tcp::socket socket = co_await listener.Acceptor.async_accept(
            asio::redirect_error(asio::use_awaitable, error));
        if (error == asio::error::operation_aborted || !listener.Acceptor.is_open()) {
            break;
        }
        if (error) {
            asio::steady_timer pause(listener.Io, kAcceptRetryPause);
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
        std::string address = PeerAddressOf(socket);
        std::string peer = PeerNameOf(address);
        if (!Admit(listener, address, peer)) {
            AbortSocket(socket);
            continue;
        }
        const std::uint64_t sequence = listener.NextSequence++;
        auto connection = std::make_shared<ReceiverConnection>(
            std::move(socket), std::move(address), std::move(peer), sequence);
        listener.Open.emplace(sequence, connection);
        ++listener.PerPeer[connection->Address()];
        asio::co_spawn(listener.Io, ServeConnection(listener, connection), asio::detached);
    }
}

asio::awaitable<void> MessageReceiver::ServeConnection(
    Listener& listener, std::shared_ptr<ReceiverConnection> connection) {
    IdTCPServerConnect(*connection);
    co_await IdTCPServerExecute(*connection);
    IdTCPServerDisconnect(*connection);
    connection->Finish();
    Forget(listener, *connection);
}

// A peer at its own limit is refused; otherwise, when every slot is taken, the longest-open
// connection is closed to make room, so that connections held open cannot lock a push out.
bool MessageReceiver::Admit(Listener& listener, const std::string& address,
                            const std::string& peer) {
    const auto held = listener.PerPeer.find(address);
    if (held != listener.PerPeer.end() && held->second >= m_options.MaxConnectionsPerPeer) {
        Log(PeerLimitLine(peer));
        return false;
    }
    while (!listener.Open.empty() && listener.Open.size() >= m_options.MaxOpenConnections) {
        const std::shared_ptr<ReceiverConnection> oldest = listener.Open.begin()->second;
        Forget(listener, *oldest);
        // Its own handler writes the line once the read it is in fails.
        oldest->Close(ReceiveFailure::Evicted);
    }
    return true;
}

void MessageReceiver::Forget(Listener& listener, const ReceiverConnection& connection) {
    if (listener.Open.erase(connection.Sequence()) == 0) {
        return;  // already made room for another
    }
    const auto held = listener.PerPeer.find(connection.Address());
    if (held != listener.PerPeer.end() && --held->second == 0) {
        listener.PerPeer.erase(held);
    }
}

void MessageReceiver::IdTCPServerConnect(ReceiverConnection& connection) {
    Log(ConnectLine(connection.PeerName()));
}

asio::awaitable<void> MessageReceiver::IdTCPServerExecute(ReceiverConnection& connection) {
    std::optional<TJsonMsg> accepted;
    bool failed = false;
    try {
        const std::string bytes = co_await connection.ReadUntilClosed(
            {m_options.InitialBufferBytes, m_options.MaxMessageBytes, m_options.IdleTimeout,
             m_options.MessageDeadline});
        // The peer has closed its side and every byte is here: release it before the work below.
        connection.Finish();
        TJsonMsg msg;
        try {
            DecodeJsonMsg(ConvertReceivedText(bytes, m_encoding.get()), msg);
        } catch (const std::exception& error) {
            LogNotUnderstood(connection, error, bytes);
            throw;
        }
        Log(LogMessageText(msg.JsonString), LogKind::MessageText);
        if (SessionKeyMatches(msg)) {
            accepted = std::move(msg);
        }
    } catch (const ReceiveError& error) {
        LogReceiveFailure(connection, error);
        failed = true;
    } catch (...) {
        failed = true;
    }
    PostOutcome(std::move(accepted), failed);
}

void MessageReceiver::IdTCPServerDisconnect(ReceiverConnection& connection) {
    try {
        Log(DisconnectLine(connection.PeerName()));
    } catch (...) {
        PostToMain([](ReceptionSink& sink) { CallSink([&] { sink.ReceptionFailed(); }); });
    }
}

bool MessageReceiver::SessionKeyMatches(const TJsonMsg& msg) {
    const std::string sessionKey = m_sessionKey.get();
    if (SessionKeysEqual(sessionKey, msg.SessionId)) {
        return true;
    }
    Log(KeyMismatchLine(sessionKey, msg.SessionId), LogKind::MessageText);
    return false;
}

// Every message dropped on the way in leaves one line saying why. A connection that sent nothing
// and was closed or reset by its peer carried no message.
void MessageReceiver::LogReceiveFailure(const ReceiverConnection& connection,
                                        const ReceiveError& error) {
    const std::string& peer = connection.PeerName();
    switch (error.Failure()) {
        case ReceiveFailure::TooLarge:
            Log(TooLargeLine(peer));
            break;
        case ReceiveFailure::Idle:
            Log(IdleLine(peer));
            break;
        case ReceiveFailure::Deadline:
            Log(DeadlineLine(peer));
            break;
        case ReceiveFailure::Evicted:
            Log(EvictedLine(peer));
            break;
        case ReceiveFailure::ReadError:
            if (error.ReceivedBytes() > 0) {
                Log(ResetLine(peer, error.ReceivedBytes()));
            }
            break;
        case ReceiveFailure::Stopped:
            if (error.ReceivedBytes() > 0) {
                Log(StoppedLine(peer, error.ReceivedBytes()));
            }
            break;
    }
}

void MessageReceiver::LogNotUnderstood(const ReceiverConnection& connection,
                                       const std::exception& error, const std::string& bytes) {
    if (!bytes.empty()) {
        Log(NotUnderstoodLine(connection.PeerName(), ErrorMessage(error), bytes), LogKind::MessageText);
    }
}

// A connection reaches the main thread as one task, once it has been read: the timers stop and
// start again around the hand-over as they would around the whole reception, without a main-loop
// wake-up for its start (which also kept connections that stay open from holding the watchdog
// off). A store that fails to take the message counts as a failed reception.
void MessageReceiver::PostOutcome(std::optional<TJsonMsg> accepted, bool failed) {
    PostToMain([accepted = std::move(accepted), failed](ReceptionSink& sink) mutable {
        CallSink([&] { sink.ReceptionStarted(); });
        const bool stored =
            !accepted || CallSink([&] { sink.MessageAccepted(std::move(*accepted)); });
        if (failed || !stored) {
            CallSink([&] { sink.ReceptionFailed(); });
        }
        CallSink([&] { sink.ReceptionFinished(); });
    });
}

void MessageReceiver::PostToMain(std::function<void(ReceptionSink&)> action) {
    try {
        m_dispatcher.Post([sink = &m_sink, action = std::move(action)] { action(*sink); });
    } catch (...) {
        // Nobody to tell on this thread; the reception is lost like any failed one.
    }
}

void MessageReceiver::Log(std::string_view line, LogKind kind) {
    try {
        m_log(line, kind);
    } catch (...) {
        // Logging never stops a connection.
    }
}

}  // namespace nuvik
