#include "uReceiverConnection.h"

#include <algorithm>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace nuvik {

ReceiverConnection::ReceiverConnection(asio::ip::tcp::socket socket, std::string address,
                                       std::string peerName, std::uint64_t sequence)
    : m_socket(std::move(socket)),
      m_timer(m_socket.get_executor()),
      m_address(std::move(address)),
      m_peerName(std::move(peerName)),
      m_sequence(sequence),
      m_acceptedAt(std::chrono::steady_clock::now()) {}

asio::awaitable<std::string> ReceiverConnection::ReadUntilClosed(const ReceiveLimits& limits) {
    // One byte beyond the limit is room enough to see that a message is too large.
    const std::size_t capacityLimit = limits.MaxMessageBytes + 1;
    std::string data(std::clamp<std::size_t>(limits.InitialBufferBytes, 1, capacityLimit), '\0');
    std::size_t used = 0;
    ArmTimer(limits);
    for (;;) {
        if (used == data.size()) {
            data.resize(std::min(data.size() * 2, capacityLimit));
        }
        asio::error_code error;
        const std::size_t count =
            co_await m_socket.async_read_some(asio::buffer(data.data() + used, data.size() - used),
                                              asio::redirect_error(asio::use_awaitable, error));
        used += count;
        if (error == asio::error::eof) {
            break;  // whole, even when a close for room or time came just after
        }
        if (m_closedFor) {
            // Closed by the receiver, whatever the read itself reported.
            throw ReceiveError(*m_closedFor, used);
        }
        if (error) {
            Close(ReceiveFailure::ReadError);
            throw ReceiveError(ReceiveFailure::ReadError, used);
        }
        if (used > limits.MaxMessageBytes) {
            Close(ReceiveFailure::TooLarge);
            throw ReceiveError(ReceiveFailure::TooLarge, used);
        }
        ArmTimer(limits);
    }
    m_timer.cancel();
    data.resize(used);
    co_return data;
}

void ReceiverConnection::Finish() {
    asio::error_code ignored;
    m_timer.cancel();
    m_socket.close(ignored);
}

void ReceiverConnection::Close(ReceiveFailure reason) {
    if (!m_closedFor) {
        m_closedFor = reason;
    }
    m_timer.cancel();
    AbortSocket(m_socket);
}

// One timer serves both bounds: it is set to whichever comes first, the idle time after the last
// byte or the whole-message deadline.
void ReceiverConnection::ArmTimer(const ReceiveLimits& limits) {
    const auto deadline = m_acceptedAt + limits.Deadline;
    const auto idleEnd = std::chrono::steady_clock::now() + limits.IdleTimeout;
    const bool deadlineFirst = deadline <= idleEnd;
    if (deadlineFirst && m_timerArmed && m_timer.expiry() == deadline) {
        return;  // already waiting for the deadline, which no byte moves
    }
    m_timerArmed = true;
    // Re-arming cancels the previous wait; a wait that had already completed is recognised by
    // the expiry having moved into the future again.
    m_timer.expires_at(deadlineFirst ? deadline : idleEnd);
    m_timer.async_wait([weak = weak_from_this(), deadlineFirst](const asio::error_code& error) {
        auto self = weak.lock();
        if (error || !self || self->m_timer.expiry() > asio::steady_timer::clock_type::now()) {
            return;
        }
        self->Close(deadlineFirst ? ReceiveFailure::Deadline : ReceiveFailure::Idle);
    });
}

std::string PeerAddressOf(const asio::ip::tcp::socket& socket) {
    asio::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    return error ? std::string() : endpoint.address().to_string();
}

void AbortSocket(asio::ip::tcp::socket& socket) {
    asio::error_code ignored;
    if (socket.is_open()) {
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
    }
    socket.close(ignored);
}

}  // namespace nuvik
