// One accepted connection of the message receiver and the reading of its single message. Used
// only on the receiver's I/O thread.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nuvik {

struct ReceiveLimits {
    std::size_t InitialBufferBytes;
    std::size_t MaxMessageBytes;
    std::chrono::milliseconds IdleTimeout;
    // From the accept to the peer's close: a peer that drips bytes is still cut off.
    std::chrono::milliseconds Deadline;
};

// Why reading a message stopped before the peer closed.
enum class ReceiveFailure {
    ReadError,  // reset by the peer
    TooLarge,   // more than MaxMessageBytes
    Idle,       // no byte for IdleTimeout
    Deadline,   // not finished within Deadline of the accept
    Evicted,    // closed to make room for a newer connection
    Stopped,    // closed because the receiver stopped
};

class ReceiveError : public std::exception {
public:
    ReceiveError(ReceiveFailure failure, std::size_t receivedBytes)
        : m_failure(failure), m_receivedBytes(receivedBytes) {}
    ReceiveFailure Failure() const { return m_failure; }
    std::size_t ReceivedBytes() const { return m_receivedBytes; }
    const char* what() const noexcept override { return "message not received"; }

private:
    ReceiveFailure m_failure;
    std::size_t m_receivedBytes;
};

class ReceiverConnection : public std::enable_shared_from_this<ReceiverConnection> {
public:
    // address: the peer's full address, the key of the per-peer count; sequence orders the
    // connections by their accept.
    ReceiverConnection(asio::ip::tcp::socket socket, std::string address, std::string peerName,
                       std::uint64_t sequence);

    const std::string& PeerName() const { return m_peerName; }
    const std::string& Address() const { return m_address; }
    std::uint64_t Sequence() const { return m_sequence; }

    // Every byte until the peer closes; throws ReceiveError otherwise.
    asio::awaitable<std::string> ReadUntilClosed(const ReceiveLimits& limits);

    // Ends a connection that was read to its end.
    void Finish();

    // Ends the connection with a reset, for reason; a read in progress fails with the first
    // reason given. Safe to call more than once.
    void Close(ReceiveFailure reason);

private:
    void ArmTimer(const ReceiveLimits& limits);
    ReceiveFailure FailureOf() const;

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::string m_address;
    std::string m_peerName;
    std::uint64_t m_sequence;
    std::chrono::steady_clock::time_point m_acceptedAt;
    std::optional<ReceiveFailure> m_closedFor;
    bool m_timerArmed = false;
};

// The peer's dotted address; empty when it cannot be had.
std::string PeerAddressOf(const asio::ip::tcp::socket& socket);

// Closes socket with a reset, so that a sender that waits for the end sees it was not read.
void AbortSocket(asio::ip::tcp::socket& socket);

}  // namespace nuvik
