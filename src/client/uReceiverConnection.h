// One accepted connection of the message receiver and the reading of its single message. Used
// only on the receiver's I/O thread.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace nuvik {

struct ReceiveLimits {
    std::size_t InitialBufferBytes;
    std::size_t MaxMessageBytes;
    std::chrono::milliseconds IdleTimeout;
};

// Why reading a message stopped before the peer closed.
enum class ReceiveFailure {
    ReadError,  // reset by the peer, or closed by the receiver itself
    TooLarge,   // more than MaxMessageBytes
    Idle,       // no byte for IdleTimeout
};

class ReceiveError : public std::exception {
public:
    explicit ReceiveError(ReceiveFailure failure) : m_failure(failure) {}
    ReceiveFailure Failure() const { return m_failure; }
    const char* what() const noexcept override { return "message not received"; }

private:
    ReceiveFailure m_failure;
};

class ReceiverConnection : public std::enable_shared_from_this<ReceiverConnection> {
public:
    ReceiverConnection(asio::ip::tcp::socket socket, std::string peerName);

    const std::string& PeerName() const { return m_peerName; }

    // Every byte until the peer closes; throws ReceiveError otherwise.
    asio::awaitable<std::string> ReadUntilClosed(const ReceiveLimits& limits);

    // Ends the connection; a read in progress fails. Safe to call more than once.
    void Close();

private:
    void ArmIdleTimer(std::chrono::milliseconds timeout);

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_idleTimer;
    std::string m_peerName;
    bool m_timedOut = false;
};

// The peer's dotted address, cut to the peer name length; empty when it cannot be had.
std::string PeerNameOf(const asio::ip::tcp::socket& socket);

}  // namespace nuvik
