// The message receiver against real peers on loopback. Main-thread work is queued by a test
// dispatcher and run by the test thread while it waits, as the GUI main loop would.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSupport.h"
#include "uErrors.h"
#include "uMessageReceiver.h"

namespace nuvik {
namespace {

using namespace std::chrono_literals;
using test::FreePort;
using test::QueueDispatcher;

// Generous: events normally arrive within milliseconds; this only bounds a broken run.
constexpr auto kEventDeadline = 30s;
constexpr auto kPollPause = 2ms;
constexpr auto kConfirmWait = 10000ms;
constexpr auto kRetryPause = 20ms;
const std::string kKey = "KEY-1";
const std::string kPeer = "\"127.0.0.1\"";

// ---- peers --------------------------------------------------------------------------------

sockaddr_in LoopbackAddress(int port, const char* host = "127.0.0.1") {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

enum class PeerEnd { Closed, Reset, Silent };

class Peer {
public:
    // source: the loopback address the peer connects from, so that tests can play other hosts.
    explicit Peer(int port, const char* source = "127.0.0.1")
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_in from = LoopbackAddress(0, source);
        const sockaddr_in address = LoopbackAddress(port);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            Close();
        }
    }
    ~Peer() { Close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Connected() const { return m_fd >= 0; }

    void Send(std::string_view bytes) {
        std::size_t sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            const ssize_t count =
                ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) {
                return;  // the receiver may close first (too large, refused)
            }
            sent += static_cast<std::size_t>(count);
        }
    }

    void Close() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

    // Closes with a reset instead of an orderly end of stream.
    void Reset() {
        const linger abortive{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        Close();
    }

    void FinishSending() { ::shutdown(m_fd, SHUT_WR); }

    // How the receiver's side ended, waiting at most kConfirmWait.
    PeerEnd AwaitEnd() {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(kConfirmWait.count())) != 1) {
            return PeerEnd::Silent;
        }
        char byte = 0;
        return ::recv(m_fd, &byte, 1, 0) == 0 ? PeerEnd::Closed : PeerEnd::Reset;
    }

    // True once the receiver has closed its side (end of stream or reset).
    bool ClosedByReceiver() {
        pollfd ready{m_fd, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kEventDeadline);
        if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) {
            return false;
        }
        char byte = 0;
        return ::recv(m_fd, &byte, 1, 0) <= 0;
    }

private:
    int m_fd;
};

// Sends one message and waits for the receiver's end of stream, trying again after a reset or
// silence. Returns the number of attempts, 0 when none got through.
int DeliverConfirmed(int port, std::string_view bytes) {
    constexpr int kMaxAttempts = 50;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        Peer peer(port);
        if (peer.Connected()) {
            peer.Send(bytes);
            peer.FinishSending();
            if (peer.AwaitEnd() == PeerEnd::Closed) {
                return attempt;
            }
            peer.Reset();  // a late arrival of this attempt must not count twice
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    return 0;
}

bool Push(int port, std::string_view bytes) {
    Peer peer(port);
    peer.Send(bytes);
    return peer.Connected();
}

std::string Message(std::string_view sessionId, std::string_view id = "7",
                    std::string_view title = "Title") {
    return std::string(R"({"sessionId":")") + std::string(sessionId) + R"(","id":")" +
           std::string(id) + R"(","type":"1","title":")" + std::string(title) +
           R"(","url":"http://example.test/m","contents":"a\nb"})";
}

// ---- main-thread doubles ------------------------------------------------------------------

// Used by the test thread only; counts calls that arrive on any other thread.
class RecordingSink : public ReceptionSink {
public:
    void ReceptionStarted() override { Note("Started"); }
    void MessageAccepted(TJsonMsg msg) override {
        Note("Accepted");
        Accepted.push_back(std::move(msg));
    }
    void ReceptionFailed() override { Note("Failed"); }
    void ReceptionFinished() override {
        Note("Finished");
        ++Finished;
    }

    std::string CallsText() const {
        std::string text;
        for (const auto& call : Calls) {
            text += (text.empty() ? "" : " ") + call;
        }
        return text;
    }
    void Clear() {
        Calls.clear();
        Accepted.clear();
    }

    std::vector<std::string> Calls;
    std::vector<TJsonMsg> Accepted;
    int Finished = 0;
    int CallsOffMainThread = 0;

private:
    void Note(const char* call) {
        Calls.emplace_back(call);
        if (std::this_thread::get_id() != m_mainThread) {
            ++CallsOffMainThread;
        }
    }

    std::thread::id m_mainThread = std::this_thread::get_id();
};

class LogCapture {
public:
    void Add(std::string_view line) {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int CountContaining(std::string_view part) const {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const auto& line : m_lines) {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }
    LogSink Sink() {
        return [this](std::string_view line, LogKind) { Add(line); };
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

MATCHER_P(IsEventLine, event, "") {
    return std::regex_match(
        arg, std::regex(R"(\d\d:\d\d:\d\d )" + std::string(event) + R"( from "127\.0\.0\.1")"));
}

// ---- fixture ------------------------------------------------------------------------------

class ReceiverTest : public ::testing::Test {
protected:
    void Start(ReceiverOptions options = {}, LogSink log = {}) {
        m_receiver =
            std::make_unique<MessageReceiver>(m_dispatcher, m_sink, m_sessionKey, m_encoding,
                                              options, log ? std::move(log) : m_log.Sink());
        ActivateOn(FreePort());
    }

    void ActivateOn(int port) {
        m_port = port;
        m_receiver->SetPort(port);
        m_receiver->Activate();
        ASSERT_TRUE(m_receiver->IsListening());
    }

    void TearDown() override {
        m_receiver.reset();
        m_dispatcher.Drain();
        EXPECT_EQ(m_sink.CallsOffMainThread, 0);
    }

    // Drains main-thread work until done() holds or the deadline passes.
    template <typename Condition>
    bool WaitUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
        for (;;) {
            m_dispatcher.Drain();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(kPollPause);
        }
    }

    bool WaitFinished(int count) {
        return WaitUntil([&] { return m_sink.Finished >= count; });
    }

    void ExpectOneReception(std::string_view calls) {
        ASSERT_TRUE(WaitFinished(1));
        EXPECT_EQ(m_sink.CallsText(), calls);
    }

    // After any bad case the next good message must still get through.
    void ExpectStillAccepts() {
        const int before = m_sink.Finished;
        ASSERT_TRUE(Push(m_port, Message(kKey, "next")));
        ASSERT_TRUE(WaitFinished(before + 1));
        ASSERT_FALSE(m_sink.Accepted.empty());
        EXPECT_EQ(m_sink.Accepted.back().MsgId, "next");
    }

    void ResetRecords() {
        m_sink.Clear();
        m_sink.Finished = 0;
        m_log.Clear();
    }

    SharedText m_sessionKey{kKey};
    SharedText m_encoding{"EUC-KR"};
    QueueDispatcher m_dispatcher;
    RecordingSink m_sink;
    LogCapture m_log;
    std::unique_ptr<MessageReceiver> m_receiver;
    int m_port = 0;
};

using ::testing::ElementsAre;

// ---- one connection -----------------------------------------------------------------------

TEST_F(ReceiverTest, EmptyConnectionLogsOnlyConnectAndDisconnect) {
    Start();
    { Peer peer(m_port); }
    ExpectOneReception("Started Failed Finished");
    EXPECT_THAT(m_log.Lines(), ElementsAre(IsEventLine("Connection"), IsEventLine("Disconnect")));
    EXPECT_TRUE(m_sink.Accepted.empty());
    ExpectStillAccepts();
}

TEST_F(ReceiverTest, ValidMessageIsLoggedAndHandedOverOnce) {
    Start();
    const std::string text = Message(kKey);
    ASSERT_TRUE(Push(m_port, text));
    ExpectOneReception("Started Accepted Finished");
    EXPECT_THAT(m_log.Lines(),
                ElementsAre(IsEventLine("Connection"), text, IsEventLine("Disconnect")));
    ASSERT_EQ(m_sink.Accepted.size(), 1u);
    const TJsonMsg& msg = m_sink.Accepted[0];
    EXPECT_EQ(msg.SessionId, kKey);
    EXPECT_EQ(msg.MsgId, "7");
    EXPECT_EQ(msg.MsgType, "1");
    EXPECT_EQ(msg.Title, "Title");
    EXPECT_EQ(msg.Url, "http://example.test/m");
    EXPECT_EQ(msg.Contents, "a\r\nb");
    EXPECT_EQ(msg.JsonString, text);
}

TEST_F(ReceiverTest, MessageSentInTwoPartsWithAPauseIsOneMessage) {
    Start();
    const std::string text = Message(kKey);
    {
        Peer peer(m_port);
        peer.Send(text.substr(0, 20));
        std::this_thread::sleep_for(300ms);
        peer.Send(text.substr(20));
    }
    ExpectOneReception("Started Accepted Finished");
    EXPECT_EQ(m_sink.Accepted[0].JsonString, text);
}

TEST_F(ReceiverTest, MessageOfAnotherSessionKeyIsRejectedWithTheMismatchLine) {
    Start();
    for (const std::string messageKey : {"key-1", "KEY-", "KEY-12", "", "KEY-2"}) {
        SCOPED_TRACE(messageKey);
        ResetRecords();
        const std::string text = Message(messageKey);
        ASSERT_TRUE(Push(m_port, text));
        ExpectOneReception("Started Finished");
        EXPECT_THAT(m_log.Lines(),
                    ElementsAre(IsEventLine("Connection"), text,
                                "Does not matched session-key of messge. :: Login=[KEY-1], "
                                "Message=[" +
                                    messageKey + "]",
                                IsEventLine("Disconnect")));
    }
    // A key replaced by a new sign-in applies to the next message.
    m_sessionKey = "KEY-2";
    ResetRecords();
    ASSERT_TRUE(Push(m_port, Message("KEY-2")));
    ExpectOneReception("Started Accepted Finished");
}

TEST_F(ReceiverTest, EncodingSettingDecidesWhetherBytesAreCleaned) {
    const std::string title = "caf\xC3\xA9 \xFF";  // valid UTF-8, then a stray byte
    const std::string cleanedTitle = "caf\xC3\xA9 \xEF\xBF\xBD";
    const std::string withNul = Message(kKey) + std::string("\0trailing", 9);
    struct Case {
        const char* setting;
        std::string bytes;
        std::string expectedText;
    } cases[] = {
        {"EUC-KR", Message(kKey, "7", title), Message(kKey, "7", cleanedTitle)},
        {"euc-kr", Message(kKey, "7", title), Message(kKey, "7", cleanedTitle)},
        {"EUC-KR", withNul, Message(kKey)},
        {" EUC-KR", Message(kKey, "7", title), Message(kKey, "7", title)},
        {"UTF-8", Message(kKey, "7", title), Message(kKey, "7", title)},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ResetRecords();
        m_encoding = c.setting;
        ASSERT_TRUE(Push(m_port, c.bytes));
        ExpectOneReception("Started Accepted Finished");
        EXPECT_EQ(m_sink.Accepted[0].JsonString, c.expectedText);
        EXPECT_EQ(m_log.Lines().at(1), c.expectedText);
    }
}

// ---- broken peers -------------------------------------------------------------------------

// A peer that connects and closes without a byte sent no message: only its two event lines.
TEST_F(ReceiverTest, BytesThatAreNotAMessageAreDroppedWithTheirReasonAndExcerpt) {
    const std::string forged = "line one\r\n2026-12-07 05:09::48\tforged";
    const std::string longJunk = forged + std::string(400, 'z');
    struct Case {
        std::string bytes;
        std::string excerpt;  // as the drop line shows it
    } cases[] = {
        {"hello", "hello"},
        {"[1,2]", "[1,2]"},
        {R"({"sessionId":"KEY-1","id":"1"})",
         R"({"sessionId":"KEY-1","id":"1"})"},                       // members missing
        {Message(kKey).substr(0, 30), Message(kKey).substr(0, 30)},  // cut short
        {std::string("\x01\x02", 2), "\\x01\\x02"},
        {longJunk, "line one\\r\\n2026-12-07 05:09::48\\tforged" +
                       std::string(200 - forged.size(), 'z') + " \xE2\x80\xA6(" +
                       std::to_string(longJunk.size()) + " bytes)"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ResetRecords();
        ASSERT_TRUE(Push(m_port, c.bytes));
        ExpectOneReception("Started Failed Finished");
        const auto lines = m_log.Lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_THAT(lines[0], IsEventLine("Connection"));
        EXPECT_THAT(lines[1], ::testing::StartsWith("Message not understood from " + kPeer + " ("));
        EXPECT_THAT(lines[1], ::testing::EndsWith("): " + c.excerpt));
        EXPECT_EQ(lines[1].find_first_of("\r\n"), std::string::npos);
        EXPECT_THAT(lines[2], IsEventLine("Disconnect"));
    }
    ResetRecords();
    { Peer silent(m_port); }
    ExpectOneReception("Started Failed Finished");
    EXPECT_THAT(m_log.Lines(), ElementsAre(IsEventLine("Connection"), IsEventLine("Disconnect")));
    ExpectStillAccepts();
}

TEST_F(ReceiverTest, PeerThatResetsMidMessageIsDroppedWithALine) {
    Start();
    {
        Peer peer(m_port);
        peer.Send(Message(kKey).substr(0, 30));
        ASSERT_TRUE(WaitUntil([&] { return m_log.CountContaining("Connection from") == 1; }));
        peer.Reset();
    }
    ExpectOneReception("Started Failed Finished");
    EXPECT_THAT(m_log.Lines(),
                ElementsAre(IsEventLine("Connection"),
                            "Connection reset from " + kPeer + " after 30 bytes: dropped",
                            IsEventLine("Disconnect")));
    ExpectStillAccepts();
}

TEST_F(ReceiverTest, MessageUpToTheSizeLimitIsAcceptedAndOneByteMoreIsDropped) {
    Start();
    const std::string head = Message(kKey).substr(0, Message(kKey).size() - 2);  // up to "a\nb
    const std::string tail = "\"}";
    const std::string atLimit =
        head + std::string(kMaxMessageBytes - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(atLimit.size(), kMaxMessageBytes);

    ASSERT_TRUE(Push(m_port, atLimit));
    ExpectOneReception("Started Accepted Finished");
    EXPECT_EQ(m_sink.Accepted[0].JsonString.size(), kMaxMessageBytes);

    ResetRecords();
    ASSERT_TRUE(Push(m_port, atLimit + " "));
    ExpectOneReception("Started Failed Finished");
    EXPECT_THAT(m_log.Lines(), ElementsAre(IsEventLine("Connection"),
                                           "Message too large from " + kPeer + ": dropped",
                                           IsEventLine("Disconnect")));
    ExpectStillAccepts();
}

TEST_F(ReceiverTest, IdlePeerIsDroppedWithItsOwnLine) {
    ReceiverOptions options;
    options.IdleTimeout = 200ms;
    Start(options);
    Peer peer(m_port);
    peer.Send(Message(kKey).substr(0, 30));
    EXPECT_TRUE(peer.ClosedByReceiver());
    ExpectOneReception("Started Failed Finished");
    EXPECT_THAT(m_log.Lines(), ElementsAre(IsEventLine("Connection"),
                                           "Connection idle too long from " + kPeer + ": dropped",
                                           IsEventLine("Disconnect")));
    ExpectStillAccepts();
}

TEST_F(ReceiverTest, EveryReceivedPartRestartsTheIdleTime) {
    ReceiverOptions options;
    options.IdleTimeout = 2000ms;
    Start(options);
    const std::string text = Message(kKey);
    {
        Peer peer(m_port);
        for (std::size_t part = 0; part < 4; ++part) {
            peer.Send(text.substr(part * 10, 10));
            std::this_thread::sleep_for(800ms);  // 3.2 s in all, each gap well inside 2 s
        }
        peer.Send(text.substr(40));
    }
    ExpectOneReception("Started Accepted Finished");
    EXPECT_EQ(m_sink.Accepted[0].JsonString, text);
}

// ---- several connections ------------------------------------------------------------------

TEST_F(ReceiverTest, ThreePeersAtOnceGiveThreeRecords) {
    Start();
    std::vector<std::thread> pushers;
    for (const char* id : {"1", "2", "3"}) {
        pushers.emplace_back([this, id] { Push(m_port, Message(kKey, id)); });
    }
    for (auto& pusher : pushers) {
        pusher.join();
    }
    ASSERT_TRUE(WaitFinished(3));
    std::set<std::string> ids;
    for (const auto& msg : m_sink.Accepted) {
        ids.insert(msg.MsgId);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3"}));
}

// ---- hostile peers ------------------------------------------------------------------------

// The address of squatter n: eight hosts, each at its own limit of eight connections.
std::string SquatterAddress(std::size_t n) {
    return "127.0.1." + std::to_string(10 + n / kMaxConnectionsPerPeer);
}

// Holds every slot with silent connections, oldest first; a good push from yet another host
// still gets through, and the one open longest makes room for it.
TEST_F(ReceiverTest, SquattersOnEverySlotDoNotLockOutAPushAndTheOldestMakesRoom) {
    ReceiverOptions options;
    options.MessageDeadline = 60s;  // only room-making closes a squatter here
    Start(options);
    std::vector<std::unique_ptr<Peer>> squatters;
    for (std::size_t i = 0; i < kMaxOpenConnections; ++i) {
        squatters.push_back(std::make_unique<Peer>(m_port, SquatterAddress(i).c_str()));
        // One at a time, so that the order of their accepts is known.
        ASSERT_TRUE(WaitUntil(
            [&] { return m_log.CountContaining("Connection from") == static_cast<int>(i + 1); }));
    }

    ASSERT_TRUE(Push(m_port, Message(kKey, "good")));
    ASSERT_TRUE(WaitUntil([&] { return !m_sink.Accepted.empty(); }));
    EXPECT_EQ(m_sink.Accepted[0].MsgId, "good");
    EXPECT_TRUE(squatters[0]->ClosedByReceiver());
    EXPECT_EQ(m_log.CountContaining("Too many connections, the longest open from \"" +
                                    SquatterAddress(0) + "\": dropped to make room"),
              1);

    // The push has gone, leaving one slot free (its slot is let go right after its disconnect
    // line, which can come after the hand-over); the next newcomer takes it, and the one after
    // makes the second oldest squatter give way, none other.
    ASSERT_TRUE(
        WaitUntil([&] { return m_log.CountContaining("Disconnect from \"127.0.0.1\"") == 1; }));
    Peer fills(m_port, "127.0.0.5");
    ASSERT_TRUE(WaitUntil([&] { return m_log.CountContaining("\"127.0.0.5\"") == 1; }));
    EXPECT_EQ(m_log.CountContaining("dropped to make room"), 1);
    Peer late(m_port, "127.0.0.6");
    EXPECT_TRUE(squatters[1]->ClosedByReceiver());
    ASSERT_TRUE(WaitUntil([&] { return m_log.CountContaining("\"127.0.0.6\"") == 1; }));
    EXPECT_EQ(m_log.CountContaining("dropped to make room"), 2);
}

// A host that already holds its share of connections is refused; other hosts are not.
TEST_F(ReceiverTest, OneHostHoldsAtMostItsShareOfConnections) {
    Start();
    std::vector<std::unique_ptr<Peer>> held;
    for (std::size_t i = 0; i < kMaxConnectionsPerPeer; ++i) {
        held.push_back(std::make_unique<Peer>(m_port, "127.0.0.2"));
    }
    ASSERT_TRUE(WaitUntil([&] {
        return m_log.CountContaining("Connection from \"127.0.0.2\"") ==
               static_cast<int>(kMaxConnectionsPerPeer);
    }));

    Peer extra(m_port, "127.0.0.2");
    EXPECT_TRUE(extra.ClosedByReceiver());
    EXPECT_EQ(m_log.CountContaining("Too many connections from \"127.0.0.2\": refused"), 1);

    Peer other(m_port, "127.0.0.3");
    ASSERT_TRUE(
        WaitUntil([&] { return m_log.CountContaining("Connection from \"127.0.0.3\"") == 1; }));
    EXPECT_EQ(m_log.CountContaining("refused"), 1);
    ExpectStillAccepts();

    // A connection that ends gives its host the slot back.
    held.pop_back();
    ASSERT_TRUE(
        WaitUntil([&] { return m_log.CountContaining("Disconnect from \"127.0.0.2\"") == 1; }));
    Peer again(m_port, "127.0.0.2");
    ASSERT_TRUE(WaitUntil([&] {
        return m_log.CountContaining("Connection from \"127.0.0.2\"") ==
               static_cast<int>(kMaxConnectionsPerPeer) + 1;
    }));
    EXPECT_EQ(m_log.CountContaining("refused"), 1);
}

// The deadline runs from the accept: neither silence nor a slow drip keeps a connection longer.
TEST_F(ReceiverTest, WholeMessageDeadlineDropsSilentAndDrippingPeers) {
    ReceiverOptions options;
    options.MessageDeadline = 600ms;
    options.IdleTimeout = 10s;
    Start(options);
    const auto start = std::chrono::steady_clock::now();
    Peer silent(m_port, "127.0.0.2");
    Peer dripper(m_port, "127.0.0.3");
    const std::string text = Message(kKey);
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        for (std::size_t i = 0; i < text.size() && !stop; ++i) {
            dripper.Send(text.substr(i, 1));
            std::this_thread::sleep_for(50ms);
        }
    });
    EXPECT_TRUE(silent.ClosedByReceiver());
    EXPECT_TRUE(dripper.ClosedByReceiver());
    stop = true;
    drip.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 600ms);
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_TRUE(m_sink.Accepted.empty());
    EXPECT_EQ(m_log.CountContaining("Message not finished in time from \"127.0.0.2\": dropped"), 1);
    EXPECT_EQ(m_log.CountContaining("Message not finished in time from \"127.0.0.3\": dropped"), 1);
    ExpectStillAccepts();
}

// Sixty-four hosts dripping a byte at a time: a push gets through while they drip, and they are
// all gone once the deadline has passed.
TEST_F(ReceiverTest, PushGetsThroughSixtyFourDrippingPeers) {
    ReceiverOptions options;
    options.MessageDeadline = 1500ms;
    Start(options);
    std::vector<std::unique_ptr<Peer>> drippers;
    for (std::size_t i = 0; i < kMaxOpenConnections; ++i) {
        drippers.push_back(std::make_unique<Peer>(m_port, SquatterAddress(i).c_str()));
    }
    ASSERT_TRUE(WaitUntil([&] {
        return m_log.CountContaining("Connection from") == static_cast<int>(kMaxOpenConnections);
    }));
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        while (!stop) {
            for (auto& dripper : drippers) {
                dripper->Send("{");
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    // Drippers that reach their deadline finish too, so wait for the push itself.
    ASSERT_TRUE(Push(m_port, Message(kKey, "through")));
    ASSERT_TRUE(WaitUntil([&] { return !m_sink.Accepted.empty(); }));
    EXPECT_EQ(m_sink.Accepted[0].MsgId, "through");
    ASSERT_TRUE(WaitUntil([&] {
        return m_log.CountContaining("Message not finished in time") +
                   m_log.CountContaining("dropped to make room") ==
               static_cast<int>(kMaxOpenConnections);
    }));
    stop = true;
    drip.join();
}

// 200 pushers at once overflow the listen backlog of 15: the kernel then loses some connections
// that the pusher already thinks are established (it sees a reset later). A pusher that waits for
// the receiver's end of stream and tries again after a reset gets through; the receiver itself
// must serve every connection it sees exactly once, and log any it refuses at 64 open ones.
TEST_F(ReceiverTest, TwoHundredPeersAtOnceAreAllServed) {
    constexpr int kPeers = 200;
    Start();
    std::atomic<int> delivered{0};
    std::atomic<int> attempts{0};
    std::vector<std::thread> pushers;
    for (int i = 0; i < kPeers; ++i) {
        pushers.emplace_back([&, i] {
            const int tries = DeliverConfirmed(m_port, Message(kKey, std::to_string(i)));
            attempts += tries;
            delivered += tries > 0 ? 1 : 0;
        });
    }
    for (auto& pusher : pushers) {
        pusher.join();
    }
    ASSERT_EQ(delivered.load(), kPeers);
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Accepted.size() >= kPeers; }));

    std::set<std::string> ids;
    for (const auto& msg : m_sink.Accepted) {
        ids.insert(msg.MsgId);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kPeers));
    EXPECT_EQ(m_sink.Accepted.size(), ids.size());
    RecordProperty("attempts", attempts.load());
    RecordProperty("refused", m_log.CountContaining("Too many connections"));
    ExpectStillAccepts();
}

// ---- activation and deactivation ----------------------------------------------------------

TEST_F(ReceiverTest, DeactivationDropsASilentPeerAndReturnsPromptly) {
    Start();
    Peer peer(m_port);
    peer.Send(Message(kKey).substr(0, 30));
    ASSERT_TRUE(WaitUntil([&] { return m_log.CountContaining("Connection from") == 1; }));

    m_receiver->Deactivate();
    EXPECT_FALSE(m_receiver->IsListening());
    EXPECT_TRUE(peer.ClosedByReceiver());
    ExpectOneReception("Started Failed Finished");
    // The 30 bytes may still sit in the kernel's buffer when the stop comes (a loaded machine):
    // then nothing was read and there is no drop line; once read, the drop says how much.
    const auto lines = m_log.Lines();
    if (lines.size() == 2) {
        EXPECT_THAT(lines, ElementsAre(IsEventLine("Connection"), IsEventLine("Disconnect")));
    } else {
        EXPECT_THAT(lines, ElementsAre(IsEventLine("Connection"),
                                       "Receiver stopped while reading from " + kPeer +
                                           " after 30 bytes: dropped",
                                       IsEventLine("Disconnect")));
    }

    ActivateOn(m_port);
    ExpectStillAccepts();
}

TEST_F(ReceiverTest, ReactivationListensOnTheNewPort) {
    Start();
    m_receiver->Activate();  // already listening: nothing happens
    const int oldPort = m_port;
    m_receiver->Deactivate();
    m_receiver->Deactivate();  // not listening: nothing happens
    EXPECT_FALSE(Peer(oldPort).Connected());

    ActivateOn(FreePort());
    ASSERT_NE(m_port, oldPort);
    EXPECT_FALSE(Peer(oldPort).Connected());
    ExpectStillAccepts();
}

TEST_F(ReceiverTest, PortInUseFailsWithTheBindText) {
    const int port = FreePort();
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    m_receiver = std::make_unique<MessageReceiver>(m_dispatcher, m_sink, m_sessionKey, m_encoding,
                                                   ReceiverOptions{}, m_log.Sink());
    m_receiver->SetPort(port);
    try {
        m_receiver->Activate();
        ADD_FAILURE() << "Activate succeeded on a port in use";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
    }
    EXPECT_FALSE(m_receiver->IsListening());

    ::close(holder);
    ActivateOn(port);
    ExpectStillAccepts();
}

TEST_F(ReceiverTest, DeactivationGivesUpOnAStuckThreadWithTheTimeoutText) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stuck{false};
    ReceiverOptions options;
    options.StopTimeout = 200ms;
    Start(options, [&, released](std::string_view line, LogKind) {
        m_log.Add(line);
        if (line.find("Connection from") != std::string_view::npos && !stuck.exchange(true)) {
            released.wait();
        }
    });
    Peer peer(m_port);
    ASSERT_TRUE(WaitUntil([&] { return stuck.load(); }));

    try {
        m_receiver->Deactivate();
        ADD_FAILURE() << "Deactivate returned while a handler was stuck";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Terminate Thread Timeout");
    }
    EXPECT_FALSE(m_receiver->IsListening());
    release.set_value();

    ActivateOn(FreePort());
    ExpectStillAccepts();
    m_receiver.reset();  // joins the late thread while the log sink's captures still live
}

}  // namespace
}  // namespace nuvik
