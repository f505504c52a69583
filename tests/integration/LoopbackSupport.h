// Shared by the loopback tests and benchmarks: a free port, one push as a sender makes it, and a
// dispatcher whose main-thread work the test thread runs, as the GUI main loop would.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "uMainThreadDispatcher.h"

namespace nuvik::test {

// A port that was free a moment ago: bound with port 0 on every address, read back, released.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One push as a sender makes it on a connected socket fd (closed here; -1 fails): the message
// written, the stream ended, then a wait for the receiver's close. True when all of it was written
// and the receiver closed normally: it counts once the receiver has read all of it.
inline bool PushAndAwaitClose(int fd, const std::string& message) {
    if (fd < 0) {
        return false;
    }
    bool ok = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(message.size());
    ::shutdown(fd, SHUT_WR);
    char byte = 0;
    ok = ok && ::recv(fd, &byte, 1, 0) == 0;
    ::close(fd);
    return ok;
}

// A loopback TCP socket on a free port; listening only when asked, otherwise connecting to its
// port is refused.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
            (listening && ::listen(m_fd, kBacklog) != 0)) {
            Close();
            throw std::runtime_error("cannot set up a loopback socket");
        }
        m_port = ntohs(addr.sin_port);
    }
    ~LoopbackSocket() { Close(); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int fd() const { return m_fd; }
    int port() const { return m_port; }
    void Close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    bool HasPendingConnection(int timeoutMs) const {
        pollfd waiter{m_fd, POLLIN, 0};
        return ::poll(&waiter, 1, timeoutMs) == 1;
    }

    // Accepts one connection and reads it to its end; empty when none arrives in time.
    std::string ReceiveOne(int waitMs) const {
        if (!HasPendingConnection(waitMs)) {
            return {};
        }
        const int peer = ::accept(m_fd, nullptr, nullptr);
        std::string bytes;
        char buffer[4096];
        pollfd waiter{peer, POLLIN, 0};
        while (::poll(&waiter, 1, waitMs) == 1) {
            const ssize_t got = ::recv(peer, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(peer);
        return bytes;
    }

private:
    static constexpr int kBacklog = 4;
    int m_fd;
    int m_port = 0;
};

class QueueDispatcher : public MainThreadDispatcher {
public:
    void Post(std::function<void()> task) override {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }

    // Runs what has been posted so far, on the calling thread.
    void Drain() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks) {
            task();
        }
    }

    // Runs posted work until done() holds; false when the deadline passed first.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            Drain();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

}  // namespace nuvik::test
