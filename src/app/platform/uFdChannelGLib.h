// One end of a stream socket watched by the GLib main loop: what is read is handed on as it comes,
// and what is sent waits in a queue while the peer is slow, so neither side ever blocks on the
// other. The program and its page host process talk through a pair of these.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik {

class TFdChannel {
public:
    using TReceiver = std::function<void(std::string_view bytes)>;
    // The peer closed its end, or the socket failed; nothing is read or sent after this.
    using TEndHandler = std::function<void()>;

    // Takes fd over (closed with the channel) and makes it non-blocking.
    TFdChannel(int fd, TReceiver receive, TEndHandler ended);
    ~TFdChannel();
    TFdChannel(const TFdChannel&) = delete;
    TFdChannel& operator=(const TFdChannel&) = delete;

    void Send(std::string bytes);
    // Closes the socket now, queue and all, without calling the end handler.
    void Close() { Shut(); }
    bool Open() const { return m_fd >= 0; }
    std::size_t Queued() const { return m_queuedBytes; }

private:
    static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);
    static gboolean OnWritable(gint fd, GIOCondition condition, gpointer self);
    bool Flush();
    void End();
    void Shut();

    int m_fd = -1;
    TReceiver m_receive;
    TEndHandler m_ended;
    guint m_readWatch = 0;
    guint m_writeWatch = 0;
    std::deque<std::string> m_queue;
    std::size_t m_queueOffset = 0;  // bytes of the first queued item already written
    std::size_t m_queuedBytes = 0;
    std::vector<char> m_readBuffer;  // reused for every read
};

}  // namespace nuvik
