#include "uReceiverConnection.h"

#include <algorithm>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "uReceiverText.h"

namespace nuvik {

ReceiverConnection::ReceiverConnection(asio::ip::tcp::socket socket, std::string peerName)
    : m_socket(std::move(socket)),
      m_idleTimer(m_socket.get_executor()),
      m_peerName(std::move(peerName)) {}

asio::awaitable<std::string> ReceiverConnection::ReadUntilClosed(const ReceiveLimits& limits) {
    // One byte beyond the limit is room enough to see that a message is too large.
    const std::size_t capacityLimit = limits.MaxMessageBytes + 1;
    std::string data(std::clamp<std::size_t>(limits.InitialBufferBytes, 1, capacityLimit), '\0');
    std::size_t used = 0;
    ArmIdleTimer(limits.IdleTimeout);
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
            break;
        }
        if (error) {
            m_idleTimer.cancel();
            throw ReceiveError(m_timedOut ? ReceiveFailure::Idle : ReceiveFailure::ReadError);
        }
        if (used > limits.MaxMessageBytes) {
            m_idleTimer.cancel();
            throw ReceiveError(ReceiveFailure::TooLarge);
        }
        ArmIdleTimer(limits.IdleTimeout);
    }
    m_idleTimer.cancel();
    data.resize(used);
    co_return data;
}

void ReceiverConnection::Close() {
    asio::error_code ignored;
    m_idleTimer.cancel();
    m_socket.close(ignored);
}

void ReceiverConnection::ArmIdleTimer(std::chrono::milliseconds timeout) {
    // Re-arming cancels the previous wait; a wait that had already completed is recognised by
    // the expiry having moved into the future again.
    m_idleTimer.expires_after(timeout);
    m_idleTimer.async_wait([weak = weak_from_this()](const asio::error_code& error) {
        auto self = weak.lock();
        if (error || !self || self->m_idleTimer.expiry() > asio::steady_timer::clock_type::now()) {
            return;
        }
        self->m_timedOut = true;
        asio::error_code ignored;
        self->m_socket.close(ignored);
    });
}

std::string PeerNameOf(const asio::ip::tcp::socket& socket) {
    asio::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    return error ? std::string() : PeerNameOf(endpoint.address().to_string());
}

}  // namespace nuvik
