/*
 * Delivers one message over TCP. The host is resolved once, and each address is tried with its own
 * socket under a connect timeout. The first socket that connects is switched to blocking writes
 * with a send timeout, receives all bytes and is closed by its handle, and nothing else is tried
 * after that. Errors carry the address text.
 */
#include "SendOnce.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace nuvik {

namespace {

// Owns a socket descriptor and closes it on scope exit, so every failed attempt in the address
// loop releases its socket before the next one starts.
class SocketHandle {
public:
    explicit SocketHandle(int fd) : m_fd(fd) {}
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

std::string ErrnoText(int error) {
    return std::strerror(error);
}

AddressList Resolve(const std::string& host, int port, const std::string& where) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as a decimal string, so numeric service lookup skips the services
    // database.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        throw SendError("cannot resolve " + where + ": " + gai_strerror(rc));
    }
    return AddressList(list);
}

// Returns 0 when connected, or the errno that stopped it (ETIMEDOUT after the timeout).
int ConnectWithin(int fd, const addrinfo& address, std::chrono::milliseconds timeout) {
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        return 0;
    }
    if (errno != EINPROGRESS) {
        return errno;
    }
    // The socket is non-blocking, so connect returns EINPROGRESS; waiting for writability with
    // poll gives the connection a deadline, and an interrupted poll is retried.
    pollfd waiter{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return ETIMEDOUT;
    }
    if (ready < 0) {
        return errno;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    // Writability only means the attempt finished; SO_ERROR holds whether it succeeded, 0 on
    // success or the connect error otherwise.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

void MakeBlockingWithSendTimeout(int fd, std::chrono::milliseconds timeout) {
    // Clearing O_NONBLOCK lets send wait for buffer space, and SO_SNDTIMEO bounds each wait
    // instead.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // Splits the timeout into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

void WriteAll(int fd, std::string_view bytes, const std::string& where) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that went away must give an error here, not kill the process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            // With a send timeout set, a stalled peer surfaces as EAGAIN or EWOULDBLOCK, which is
            // reported as a timeout.
            const int error = (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : errno;
            throw SendError("write to " + where + " failed: " + ErrnoText(error));
        }
        // send may take fewer bytes than offered; the loop continues from where it stopped.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace

void SendOnce(const std::string& host, int port, std::string_view bytes,
              std::chrono::milliseconds connectTimeout, std::chrono::milliseconds writeTimeout) {
    const std::string where = host + ":" + std::to_string(port);
    const AddressList addresses = Resolve(host, port, where);
    int lastError = 0;
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
        // The socket is created non-blocking and close-on-exec in one call, so the connect below
        // can be timed.
        SocketHandle socket(::socket(address->ai_family,
                                     address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                     address->ai_protocol));
        if (socket.get() < 0) {
            lastError = errno;
            continue;
        }
        // Only the error of the last address tried is kept for the final message.
        lastError = ConnectWithin(socket.get(), *address, connectTimeout);
        if (lastError != 0) {
            continue;
        }
        MakeBlockingWithSendTimeout(socket.get(), writeTimeout);
        // A write failure throws at once; the remaining addresses are not tried once one has
        // connected.
        WriteAll(socket.get(), bytes, where);
        return;  // the handle closes the connection, which ends the message
    }
    // Reached only when every resolved address failed to give a socket or a connection.
    throw SendError("cannot connect to " + where + ": " + ErrnoText(lastError));
}

}  // namespace nuvik
