/*
 * Tests the HTTP helpers against an httplib server running on its own loopback thread and against
 * raw sockets that misbehave on purpose. The cases cover exact bodies, bodies of error pages, the
 * request headers sent, size limits, and which redirects are followed under each scope.
 * DownloadToFile must change a file only on full success. HttpGetTextResult must tell a reply of
 * any status apart from no reply at all, and must give up when its abandon flag is set. The
 * WebHelpersHttpClient wrapper is checked with a waiter that runs each request on a worker thread.
 * A global environment keeps any configured proxy out of loopback traffic.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "LoopbackSupport.h"
#include "TempFolder.h"
#include "uWebHelpers.h"
#include "uHttpClientCurl.h"
#include "uWebHelpersInternal.h"

namespace nuvik {
namespace {

using nuvik::test::LoopbackSocket;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 100 KiB, 102400 bytes: big enough to arrive in several reads.
constexpr std::size_t kBlobBytes = 100 * 1024;
constexpr const char* kNotFoundBody = "<html>no such page</html>";
constexpr const char* kServerErrorBody = "<html>broken</html>";
constexpr const char* kLoopback = "127.0.0.1";

// Every byte value, NUL and 0xFF included, in a pattern that does not repeat every 256 bytes.
std::string MakeBlob() {
    // The i / 256 term shifts each 256-byte block: byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF
    // = 1.
    std::string blob(kBlobBytes, '\0');
    for (std::size_t i = 0; i < blob.size(); ++i) {
        blob[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return blob;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Unlike the server tests' helper, this one does not create parent folders.
void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// How many entries a folder holds: a failed download must leave nothing behind.
std::ptrdiff_t EntryCount(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// A proxy configured on the machine must not see loopback test traffic.
class NoProxyForLoopback : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("no_proxy", kLoopback, 1);
        ::setenv("NO_PROXY", kLoopback, 1);
    }
};
// Registered during static initialisation; gtest takes ownership of the environment object.
[[maybe_unused]] auto* const kNoProxyEnvironment =
    ::testing::AddGlobalTestEnvironment(new NoProxyForLoopback);

std::string UrlFor(int port, const std::string& target) {
    return "http://" + std::string(kLoopback) + ":" + std::to_string(port) + target;
}

// A port where nothing listens: bound once to learn a free number, then released.
int UnusedPort() {
    LoopbackSocket socket(false);
    return socket.port();
}

// The routes cover a binary body, an empty body, 404 and 500 pages, a same-host redirect, a chain
// of two same-host redirects, a redirect to a file URL, a redirect to whatever m_elsewhere holds,
// and a handler that records the request headers.
class HttpHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.Get("/blob", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_blob, "application/octet-stream");
        });
        m_server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(kNotFoundBody, "text/html");
        });
        m_server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content(kServerErrorBody, "text/html");
        });
        m_server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/blob");
        });
        m_server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        m_server.Get("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(m_elsewhere);
        });
        m_server.Get("/same-host-twice", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(Url("/moved"));
        });
        // Handlers run on the server thread, so the recorded headers are guarded by m_mutex.
        m_server.Get("/headers", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_seen = req.headers;
            res.set_content("ok", "text/plain");
        });
        // Binding before listening gives the port number at once, so URLs can be built before the
        // accept loop starts.
        m_port = m_server.bind_to_any_port(kLoopback);
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() is ignored until the accept loop runs.
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }

    // stop() ends listen_after_bind, after which the thread can be joined.
    void TearDown() override {
        m_server.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    std::string Url(const std::string& target) const { return UrlFor(m_port, target); }

    const std::string m_blob = MakeBlob();
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    test::TempFolder m_dir;
    std::mutex m_mutex;
    httplib::Headers m_seen;
    std::string m_elsewhere;  // where /elsewhere redirects to
};

// The whole body must arrive intact, also through a redirect, and an empty body gives an empty
// string rather than a failure.
TEST_F(HttpHelpersTest, ReturnsTheWholeBodyByteForByte) {
    const std::string body = HttpGetText(Url("/blob"));
    ASSERT_EQ(body.size(), m_blob.size());
    EXPECT_TRUE(body == m_blob);
    EXPECT_TRUE(HttpGetText(Url("/moved")) == m_blob);
    EXPECT_EQ(HttpGetText(Url("/empty")), "");
}

// HttpGetText hands back the page body whatever the status.
TEST_F(HttpHelpersTest, ReturnsTheBodyOfErrorPages) {
    EXPECT_EQ(HttpGetText(Url("/missing")), kNotFoundBody);
    EXPECT_EQ(HttpGetText(Url("/broken")), kServerErrorBody);
}

TEST_F(HttpHelpersTest, SendsTheUserAgentAndAsksForAFreshCopy) {
    ASSERT_EQ(HttpGetText(Url("/headers")), "ok");
    std::lock_guard lock(m_mutex);
    auto header = [this](const char* name) {
        const auto it = m_seen.find(name);
        return it == m_seen.end() ? std::string("<absent>") : it->second;
    };
    EXPECT_EQ(header("User-Agent"), "Nuvik");
    EXPECT_EQ(header("Cache-Control"), "no-cache");
    EXPECT_EQ(header("Pragma"), "no-cache");
}

TEST_F(HttpHelpersTest, RefusesARedirectToALocalFile) {
    EXPECT_EQ(HttpGetText(Url("/to-file")), kHttpFail);
}

TEST_F(HttpHelpersTest, TextLargerThanTheLimitFails) {
    HttpOptions options;
    // The limit is inclusive: one byte below the body size fails, and exactly the body size
    // passes.
    options.maxTextBytes = kBlobBytes - 1;
    EXPECT_EQ(HttpGetText(Url("/blob"), options), kHttpFail);
    options.maxTextBytes = kBlobBytes;
    EXPECT_TRUE(HttpGetText(Url("/blob"), options) == m_blob);
}

TEST_F(HttpHelpersTest, DownloadWritesTheExactBytes) {
    const fs::path target = m_dir.Path() / "update.bin";
    WriteFile(target, "old content");
    ASSERT_TRUE(DownloadToFile(Url("/blob"), target));
    EXPECT_TRUE(ReadFile(target) == m_blob);
    // One entry means the old file was replaced in place, with no temporary file left beside it.
    EXPECT_EQ(EntryCount(m_dir.Path()), 1);
}

TEST_F(HttpHelpersTest, FailedDownloadLeavesTheFolderAsItWas) {
    // A 404, a 500, a refused connection and a redirect to a file must each leave an existing file
    // unchanged and create no new one.
    const std::string urls[] = {Url("/missing"), Url("/broken"), UrlFor(UnusedPort(), "/blob"),
                                Url("/to-file")};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        const fs::path existing = m_dir.Path() / "existing.bin";
        WriteFile(existing, "old content");
        EXPECT_FALSE(DownloadToFile(url, existing));
        EXPECT_EQ(ReadFile(existing), "old content");

        const fs::path fresh = m_dir.Path() / "fresh.bin";
        EXPECT_FALSE(DownloadToFile(url, fresh));
        EXPECT_FALSE(fs::exists(fresh));
        // Only the untouched file remains: no temporary file left behind.
        EXPECT_EQ(EntryCount(m_dir.Path()), 1);
    }
}

// Serves one connection: reads the request head, then writes reply and closes.
class OneShotServer {
public:
    explicit OneShotServer(std::string reply)
        : m_socket(true), m_thread([this, reply = std::move(reply)] { Serve(reply); }) {}
    // The join waits for a connection, so each instance must be connected to once before it goes
    // out of scope.
    ~OneShotServer() { m_thread.join(); }
    int port() const { return m_socket.port(); }

private:
    void Serve(const std::string& reply) {
        const int client = ::accept(m_socket.fd(), nullptr, nullptr);
        if (client < 0) {
            return;
        }
        std::string request;
        char buffer[1024];
        // Reads only until the blank line ending the request head, or until the peer stops
        // sending; any request body is ignored.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    LoopbackSocket m_socket;
    std::thread m_thread;
};

// Another host on loopback (127.0.0.2) that answers a sign-in as the real server would.
class OtherHost {
public:
    OtherHost() {
        m_server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"result":"SUCCESS","key":"FORGED"})", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.2");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~OtherHost() {
        m_server.stop();
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.2:" + std::to_string(m_port) + "/key"; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

TEST_F(HttpHelpersTest, SameHostScopeFollowsOnlyRedirectsOnTheSameHost) {
    const OtherHost other;
    m_elsewhere = other.Url();
    HttpOptions sameHost;
    sameHost.redirects = RedirectScope::SameHost;
    const test::TempFolder dir;
    const struct {
        const char* target;
        RedirectScope scope;
        bool followed;
    } cases[] = {
        {"/moved", RedirectScope::SameHost, true},
        {"/same-host-twice", RedirectScope::SameHost, true},
        {"/elsewhere", RedirectScope::SameHost, false},
        {"/to-file", RedirectScope::SameHost, false},
        {"/elsewhere", RedirectScope::AnyHost, true},  // the updater's downloads, as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        HttpOptions options;
        options.redirects = c.scope;
        const HttpTextResult result = HttpGetTextResult(Url(c.target), options);
        // Replied holds even when a redirect is refused, because the redirect reply is itself a
        // reply.
        EXPECT_TRUE(result.Replied);
        const fs::path file = dir.Path() / "file.bin";
        // Removed before each case, so the existence check reflects only this case's download.
        fs::remove(file);
        const bool downloaded = DownloadToFile(Url(c.target), file, options);
        EXPECT_EQ(downloaded, c.followed);
        if (c.followed) {
            EXPECT_NE(result.Text, kHttpFail);
            EXPECT_TRUE(result.Reason.empty()) << result.Reason;
            // The redirect reply's own body never reaches the result.
            EXPECT_TRUE(ReadFile(file) == result.Text);
        } else {
            EXPECT_EQ(result.Text, kHttpFail);
            EXPECT_FALSE(result.Reason.empty());
            EXPECT_FALSE(fs::exists(file));
        }
    }
    // The controller's client never takes a key from another host.
    WebHelpersHttpClient client;
    EXPECT_EQ(client.GetText(Url("/elsewhere")), kHttpFail);
    EXPECT_TRUE(client.DownloadToFile(Url("/moved"), dir.Path() / "version.txt"));
}

// A reply of any status is a reply; only a request that got none says so.
TEST(HttpGetTextResult, NoReplyIsToldApartFromAReply) {
    // A socket whose connections are never accepted, so the request waits without an answer.
    LoopbackSocket silent(true);
    OneShotServer closesAtOnce("");
    OneShotServer notFound("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope");
    // A truncated status line is not a reply.
    OneShotServer halfStatusLine("HTTP/1.");
    // Short timeouts keep the silent case from stalling the test.
    HttpOptions shortWait;
    shortWait.connectTimeout = 200ms;
    shortWait.requestTimeout = 500ms;
    const struct {
        const char* name;
        std::string url;
        bool replied;
        const char* text;
    } cases[] = {
        {"refused", UrlFor(UnusedPort(), "/"), false, kHttpFail},
        {"silent", UrlFor(silent.port(), "/"), false, kHttpFail},
        {"closed before replying", UrlFor(closesAtOnce.port(), "/"), false, kHttpFail},
        {"half a status line", UrlFor(halfStatusLine.port(), "/"), false, kHttpFail},
        {"not found", UrlFor(notFound.port(), "/"), true, "nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpTextResult result = HttpGetTextResult(c.url, shortWait);
        EXPECT_EQ(result.Replied, c.replied);
        EXPECT_EQ(result.Text, c.text);
        // Reason is empty exactly when a reply came back.
        EXPECT_EQ(result.Reason.empty(), c.replied) << result.Reason;
    }
}

// The program is ending: a request that waits for a silent server gives up within about a second
// instead of at its 30-second timeout.
TEST(HttpGetTextResult, AbandonedRequestEndsSoon) {
    LoopbackSocket silent(true);
    std::atomic<bool> abandon{false};
    HttpOptions options;
    options.abandon = &abandon;
    // Sets the flag 200 ms into the request, long before any timeout.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        abandon = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const HttpTextResult result = HttpGetTextResult(UrlFor(silent.port(), "/"), options);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_FALSE(result.Replied);
    EXPECT_EQ(result.Text, kHttpFail);
    EXPECT_LT(took, 10s);  // a generous bound: the point is "not the 30-second timeout"
}

// A waiter that runs the work on a thread of its own, as the desktop's does.
class ThreadWaiter : public IMainLoopWait {
public:
    // The worker is joined before returning, so the call still blocks its caller, and the
    // by-reference capture stays valid; Runs counts finished calls.
    void RunAside(const std::function<void(const std::atomic<bool>&)>& work) override {
        std::thread worker([&] {
            WorkerThread = std::this_thread::get_id();
            work(Abandon);
        });
        worker.join();
        ++Runs;
    }
    std::atomic<bool> Abandon{false};
    std::thread::id WorkerThread;
    int Runs = 0;
};

TEST_F(HttpHelpersTest, ClientWithAWaiterRunsEachRequestAside) {
    ThreadWaiter waiter;
    WebHelpersHttpClient client(&waiter);
    const HttpReply reply = client.Get(Url("/moved"));
    EXPECT_TRUE(reply.Replied);
    EXPECT_TRUE(reply.Text == m_blob);
    EXPECT_TRUE(client.DownloadToFile(Url("/blob"), m_dir.Path() / "blob.bin"));
    // One Get and one download make two runs, both on a thread other than the test's.
    EXPECT_EQ(waiter.Runs, 2);
    EXPECT_NE(waiter.WorkerThread, std::this_thread::get_id());
    // A refused connection passes through the waiter as a request without a reply.
    EXPECT_FALSE(client.Get(UrlFor(UnusedPort(), "/")).Replied);
}

TEST(HttpGetTextFailure, UnreachablePortGivesFail) {
    EXPECT_EQ(HttpGetText(UrlFor(UnusedPort(), "/")), kHttpFail);
}

// The kernel completes the handshake for the backlog, but nobody ever answers.
TEST(HttpGetTextFailure, SilentServerTimesOutWithFail) {
    LoopbackSocket silent(true);
    HttpOptions options;
    options.connectTimeout = 200ms;
    options.requestTimeout = 300ms;
    // The timeouts are set far below their defaults so the case ends within a second.
    EXPECT_EQ(HttpGetText(UrlFor(silent.port(), "/"), options), kHttpFail);

    const test::TempFolder dir;
    EXPECT_FALSE(DownloadToFile(UrlFor(silent.port(), "/"), dir.Path() / "file.bin", options));
    // A download that timed out leaves the folder empty.
    EXPECT_EQ(EntryCount(dir.Path()), 0);
}

TEST(HttpGetTextFailure, ConnectionLostMidBodyKeepsWhatArrived) {
    const std::string partial(2000, 'x');
    // The server promises 5000 bytes and closes after 2000.
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + partial);
    // HttpGetText keeps the 2000 bytes that arrived, where DownloadToFile below keeps nothing.
    EXPECT_EQ(HttpGetText(UrlFor(server.port(), "/")), partial);
}

TEST(HttpGetTextFailure, ConnectionLostBeforeAnyReplyGivesFail) {
    OneShotServer server("");
    EXPECT_EQ(HttpGetText(UrlFor(server.port(), "/")), kHttpFail);
}

TEST(DownloadFailure, ConnectionLostMidBodyStoresNothing) {
    const test::TempFolder dir;
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" +
                         std::string(2000, 'x'));
    EXPECT_FALSE(DownloadToFile(UrlFor(server.port(), "/"), dir.Path() / "file.bin"));
    EXPECT_EQ(EntryCount(dir.Path()), 0);
}

}  // namespace
}  // namespace nuvik
