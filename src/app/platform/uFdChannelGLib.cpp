/*
 * A non-blocking stream socket on the default GLib main context. A read watch hands each chunk to
 * the receiver, and Send writes at once what the socket takes and queues the rest behind a write
 * watch. Shut is the one teardown path, used by Close, the destructor and End. End adds the end
 * handler, called at most once, on a failed read, a peer close or a failed write. The watches hold
 * a raw pointer to the channel, so Shut removes them before the channel goes.
 */
#include "uFdChannelGLib.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace nuvik {

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;

}  // namespace

TFdChannel::TFdChannel(int fd, TReceiver receive, TEndHandler ended)
    : m_fd(fd), m_receive(std::move(receive)), m_ended(std::move(ended)) {
    const int flags = fcntl(m_fd, F_GETFL);
    // Without O_NONBLOCK a read or send on a slow peer would stall the whole main loop.
    fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    // HUP and ERR also wake the read callback, where read returns 0 or fails and the channel ends.
    m_readWatch = g_unix_fd_add(m_fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                &TFdChannel::OnReadable, this);
}

TFdChannel::~TFdChannel() {
    Shut();
}

void TFdChannel::Shut() {
    // Watches go before the descriptor is closed, so GLib never polls a closed or reused fd.
    if (m_readWatch) {
        g_source_remove(m_readWatch);
        m_readWatch = 0;
    }
    if (m_writeWatch) {
        g_source_remove(m_writeWatch);
        m_writeWatch = 0;
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_queue.clear();
    m_queueOffset = 0;
    m_queuedBytes = 0;
}

void TFdChannel::End() {
    Shut();
    // The handler may drop this channel: nothing of it is touched afterwards.
    TEndHandler ended = std::move(m_ended);
    if (ended) {
        ended();
    }
}

void TFdChannel::Send(std::string bytes) {
    // A closed channel drops the bytes, and empty strings add nothing to the queue.
    if (m_fd < 0 || bytes.empty()) {
        return;
    }
    m_queuedBytes += bytes.size();
    m_queue.push_back(std::move(bytes));
    // With a write watch pending, earlier bytes are still queued, so new ones wait behind them to
    // keep their order. Example: of 10 bytes the socket takes 4, leaving an offset of 4, Queued()
    // of 6 and a new write watch.
    if (!m_writeWatch && !Flush()) {
        End();
        return;
    }
    if (!m_queue.empty() && !m_writeWatch) {
        m_writeWatch = g_unix_fd_add(m_fd, G_IO_OUT, &TFdChannel::OnWritable, this);
    }
}

bool TFdChannel::Flush() {
    while (!m_queue.empty()) {
        const std::string& front = m_queue.front();
        const ssize_t written =
            send(m_fd, front.data() + m_queueOffset, front.size() - m_queueOffset, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A full socket is not a failure, because the write watch retries later; any other
            // error ends the channel.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_queueOffset += static_cast<std::size_t>(written);
        m_queuedBytes -= static_cast<std::size_t>(written);
        if (m_queueOffset == front.size()) {
            m_queue.pop_front();
            m_queueOffset = 0;
        }
    }
    return true;
}

gboolean TFdChannel::OnWritable(gint, GIOCondition, gpointer self) {
    auto* channel = static_cast<TFdChannel*>(self);
    if (!channel->Flush()) {
        // Cleared first, so End's Shut does not remove the source that this callback removes by
        // returning G_SOURCE_REMOVE.
        channel->m_writeWatch = 0;
        channel->End();
        return G_SOURCE_REMOVE;
    }
    if (channel->m_queue.empty()) {
        channel->m_writeWatch = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean TFdChannel::OnReadable(gint fd, GIOCondition, gpointer self) {
    auto* channel = static_cast<TFdChannel*>(self);
    std::vector<char>& buffer = channel->m_readBuffer;
    if (buffer.empty()) {
        // One 256 KiB buffer, allocated at the first read.
        buffer.resize(kReadChunk);
    }
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return G_SOURCE_CONTINUE;
    }
    // Zero is the peer's orderly close; other errors are failures.
    if (got <= 0) {
        channel->m_readWatch = 0;
        channel->End();
        return G_SOURCE_REMOVE;
    }
    // The receiver may drop the channel while it runs: nothing of it is touched afterwards (its
    // watch went with it, which GLib allows from inside the watch's own callback), and the bytes
    // are the receiver's to copy before it does anything else.
    channel->m_receive(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    return G_SOURCE_CONTINUE;
}

}  // namespace nuvik
