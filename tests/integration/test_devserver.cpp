/*
 * Tests the development server over real loopback HTTP with an httplib client. Each fixture test
 * starts a DevServer on a free port with two users and an update folder, then drives it through
 * its endpoints. Sign-in at /nuvikLogin.zr registers an ip, port and session key per user, and
 * /admin/push then delivers JSON to that registered port. Version and package files are served
 * from the update folder. The server's log lines arrive on another thread and are gathered under a
 * mutex. Address checks and command-line parsing are tested directly, without a server.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "DevServer.h"
#include "LoopbackSupport.h"
#include "NetText.h"
#include "TempFolder.h"
#include "uJSON.h"

namespace nuvik {
namespace {

using nuvik::test::LoopbackSocket;

namespace fs = std::filesystem;

constexpr const char* kLoopback = "127.0.0.1";
// Used both as milliseconds and, divided by 1000, as the whole seconds httplib timeouts take (5
// s).
constexpr int kWaitMs = 5000;
// Keys are checked to be 32 lowercase hexadecimal characters.
constexpr std::size_t kSessionKeyLength = 32;

// Needs percent-encoding in a query: '&', '=', '+', a space and Korean.
constexpr const char* kPassword = "s3cret&=+ 비밀";
// The percent-encoded UTF-8 form of kPassword, which is what a query must carry; SignInQuery does
// no encoding of its own.
constexpr const char* kPasswordEncoded = "s3cret%26%3D%2B%20%EB%B9%84%EB%B0%80";
constexpr const char* kUpdateVersion = "3.0.1";

// Parent folders are created first so nested update paths can be written in one call; binary mode
// keeps the bytes unchanged.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

struct SignInReply {
    std::string status;
    std::string key;
};

// Reads result.serviceMessage.resultStatus and resultKey from a sign-in reply.
SignInReply ParseSignInReply(const std::string& body) {
    const auto root = TJSONObject::parseText(body);
    const TJSONObject& message = root->getObject("result").getObject("serviceMessage");
    return {message.getText("resultStatus"), message.getText("resultKey")};
}

// Plain concatenation: id and secret must already be query-safe.
std::string SignInQuery(const std::string& id, const std::string& secret, int port) {
    return "/nuvikLogin.zr?id=" + id + "&password=" + secret +
           "&ip=127.0.0.1&port=" + std::to_string(port);
}

// The automatic form sends autoStart=true in place of a password.
std::string AutoSignInQuery(const std::string& id, int port) {
    return "/nuvikLogin.zr?id=" + id + "&autoStart=true&ip=127.0.0.1&port=" + std::to_string(port);
}

class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Where "../outside" would lead from the update folder: must never be served.
        WriteFile(m_temp.Path() / "outside" / "nuvik.zip", "not for download");
        // The package the server should hand out for the configured version 3.0.1.
        WriteFile(m_temp.Path() / "updates" / kUpdateVersion / "nuvik.zip", m_zip);
        DevServerConfig config;
        config.host = kLoopback;
        // Port 0 lets the server choose a free port; start() returns the one it bound.
        config.port = 0;
        // "lee" is a known user that never signs in with a password, for the automatic and push
        // failure cases.
        config.users = {{"kim", kPassword}, {"lee", "other"}};
        config.version = kUpdateVersion;
        config.updateDir = m_temp.Path() / "updates";
        // The callback can run on a server thread while the test reads m_log, hence the lock.
        m_server = std::make_unique<DevServer>(config, [this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        });
        m_client = std::make_unique<httplib::Client>(kLoopback, m_server->start());
        m_client->set_connection_timeout(kWaitMs / 1000);
        m_client->set_read_timeout(kWaitMs / 1000);
    }

    // A missing or non-200 reply fails the test but still returns, as an empty reply when nothing
    // came back.
    SignInReply SignIn(const std::string& query) {
        const auto result = m_client->Get(query.c_str());
        EXPECT_TRUE(result && result->status == 200) << query;
        return result ? ParseSignInReply(result->body) : SignInReply{};
    }

    httplib::Result Push(const std::string& body) {
        return m_client->Post("/admin/push", body, "application/json");
    }

    // The server logs a request after answering it, so the last lines may still be on their way.
    std::vector<std::string> WaitForLogLines(std::size_t count) {
        // Returns as soon as count lines exist or the deadline passes, so callers must check the
        // size themselves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            {
                std::lock_guard lock(m_logMutex);
                if (m_log.size() >= count || std::chrono::steady_clock::now() > deadline) {
                    return m_log;
                }
            }
            // The sleep happens outside the lock so the server's callback can append meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    test::TempFolder m_temp;
    // The explicit length keeps the bytes after the embedded NUL, which the C-string constructor
    // alone would stop at.
    const std::string m_zip = std::string("PK\x03\x04\0\xFF zip bytes", 15);
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};

// Two good sign-ins must yield two different keys, and the registration must hold the second one's
// ip, port and key.
TEST_F(DevServerTest, ManualSignInChecksPasswordIssuesFreshKeysAndNeverLogsThePassword) {
    const SignInReply first = SignIn(SignInQuery("kim", kPasswordEncoded, 5001));
    const SignInReply second = SignIn(SignInQuery("kim", kPasswordEncoded, 5002));
    for (const SignInReply& reply : {first, second}) {
        EXPECT_EQ(reply.status, "SUCCESS");
        ASSERT_EQ(reply.key.size(), kSessionKeyLength);
        EXPECT_EQ(reply.key.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_NE(first.key, second.key);

    const auto registration = m_server->users().registration("kim");
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->ip, kLoopback);
    EXPECT_EQ(registration->port, 5002);
    EXPECT_EQ(registration->sessionKey, second.key);

    struct Failure {
        const char* name;
        std::string query;
    };
    // "s3cret" is only a prefix of the real password; the last case sends autoStart for an id the
    // server does not know.
    const Failure failures[] = {
        {"wrong password", SignInQuery("kim", "s3cret", 5003)},
        {"unknown id", SignInQuery("nobody", kPasswordEncoded, 5003)},
        {"unknown id, automatic", AutoSignInQuery("nobody", 5003)},
    };
    for (const Failure& failure : failures) {
        const SignInReply reply = SignIn(failure.query);
        EXPECT_EQ(reply.status, "FAIL") << failure.name;
        EXPECT_EQ(reply.key, "") << failure.name;
    }
    // A failed attempt leaves the last good sign-in in place.
    EXPECT_EQ(m_server->users().registration("kim")->sessionKey, second.key);

    // Two successful and three failed requests make five lines, one per request.
    const auto lines = WaitForLogLines(5);
    EXPECT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) {
        // "s3cret" occurs in both the raw and the encoded password, so this catches either form
        // leaking into the log.
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_NE(line.find("/nuvikLogin.zr"), std::string::npos) << line;
    }
}

// An automatic sign-in is refused and registers nothing until a password sign-in has succeeded;
// then it issues a new key and moves the port.
TEST_F(DevServerTest, AutomaticSignInNeedsAnEarlierSignInWithThePassword) {
    EXPECT_EQ(SignIn(AutoSignInQuery("kim", 5001)).status, "FAIL");
    EXPECT_FALSE(m_server->users().registration("kim"));

    const SignInReply manual = SignIn(SignInQuery("kim", kPasswordEncoded, 5001));
    ASSERT_EQ(manual.status, "SUCCESS");
    const SignInReply automatic = SignIn(AutoSignInQuery("kim", 5002));
    EXPECT_EQ(automatic.status, "SUCCESS");
    EXPECT_EQ(automatic.key.size(), kSessionKeyLength);
    EXPECT_NE(automatic.key, manual.key);
    EXPECT_EQ(m_server->users().registration("kim")->port, 5002);

    // Another user's password sign-in does not open automatic sign-in for this one.
    EXPECT_EQ(SignIn(AutoSignInQuery("lee", 5003)).status, "FAIL");
}

TEST_F(DevServerTest, MalformedSignInRequestsGet400AndRegisterNothing) {
    const std::string good = std::string("&password=") + kPasswordEncoded;
    // Each query lacks one part or gives a bad one: no id, an empty id, neither password nor
    // autoStart=true, no ip, an ip that is not four dotted numbers from 0 to 255, no port, or a
    // port outside 1 to 65535, non-numeric or overflowing.
    const std::string queries[] = {
        "",
        "?password=x&ip=127.0.0.1&port=5000",
        "?id=&password=x&ip=127.0.0.1&port=5000",
        "?id=kim&ip=127.0.0.1&port=5000",
        "?id=kim&autoStart=false&ip=127.0.0.1&port=5000",
        "?id=kim" + good + "&port=5000",
        "?id=kim" + good + "&ip=1.2.3&port=5000",
        "?id=kim" + good + "&ip=1.2.3.4.5&port=5000",
        "?id=kim" + good + "&ip=256.1.1.1&port=5000",
        "?id=kim" + good + "&ip=localhost&port=5000",
        "?id=kim" + good + "&ip=127.0.0.1",
        "?id=kim" + good + "&ip=127.0.0.1&port=0",
        "?id=kim" + good + "&ip=127.0.0.1&port=65536",
        "?id=kim" + good + "&ip=127.0.0.1&port=-1",
        "?id=kim" + good + "&ip=127.0.0.1&port=50a",
        "?id=kim" + good + "&ip=127.0.0.1&port=99999999999999999999",
    };
    for (const std::string& query : queries) {
        const auto result = m_client->Get(("/nuvikLogin.zr" + query).c_str());
        ASSERT_TRUE(result) << query;
        EXPECT_EQ(result->status, 400) << query;
        EXPECT_FALSE(result->body.empty()) << query;
    }
    // Even though the later queries name kim with the right password, none of them registered the
    // user.
    EXPECT_FALSE(m_server->users().registration("kim"));
}

TEST_F(DevServerTest, ServesVersionAndUpdatePackagesWithoutLeavingTheUpdateFolder) {
    struct Case {
        const char* path;
        int status;
        std::string body;  // checked on 200 only
    };
    // Traversal is refused with 400 whether written plainly, percent-encoded, hidden after a real
    // version, or written with an encoded backslash; an unknown version is a plain 404.
    const Case cases[] = {
        {"/nuvik/lastVersion.txt", 200, kUpdateVersion},
        {"/nuvik/update/3.0.1/nuvik.zip", 200, m_zip},
        {"/nuvik/update/9.9.9/nuvik.zip", 404, ""},
        {"/nuvik/update/../outside/nuvik.zip", 400, ""},
        {"/nuvik/update/..%2Foutside/nuvik.zip", 400, ""},
        {"/nuvik/update/%2E%2E%2Foutside/nuvik.zip", 400, ""},
        {"/nuvik/update/3.0.1%2F..%2F..%2Foutside/nuvik.zip", 400, ""},
        {"/nuvik/update/..%5Coutside/nuvik.zip", 400, ""},
    };
    for (const Case& c : cases) {
        const auto result = m_client->Get(c.path);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path;
        if (c.status == 200) {
            // Comparing with == keeps a mismatch from printing the binary body.
            EXPECT_TRUE(result->body == c.body) << c.path;
        }
    }

    // Without a version or an update folder, the server answers 404 for both files.
    DevServerConfig bare;
    bare.host = kLoopback;
    bare.port = 0;
    DevServer plain(bare, [](const std::string&) {});
    httplib::Client client(kLoopback, plain.start());
    for (const char* path : {"/nuvik/lastVersion.txt", "/nuvik/update/3.0.1/nuvik.zip"}) {
        const auto result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        // Even a 404 names the server: scripts/run tells it from other programs on the port so.
        EXPECT_EQ(result->get_header_value("Server"), "nuvik-devserver") << path;
    }
}

TEST(DevServerPort, ASecondServerOnAPortInUseFailsInsteadOfSharingIt) {
    DevServerConfig config;
    config.host = kLoopback;
    config.port = 0;
    DevServer first(config, [](const std::string&) {});
    // The second server is aimed at the port the first one actually bound.
    config.port = first.start();
    DevServer second(config, [](const std::string&) {});
    // Binding a port that is already in use must throw rather than share it.
    EXPECT_THROW(second.start(), Exception);
}

TEST_F(DevServerTest, PushWritesOneMessageWithTheSessionKeyAndRoundTripsKoreanText) {
    // The listening socket's port is registered at sign-in, so the push is delivered to it.
    LoopbackSocket client(true);
    const SignInReply signIn = SignIn(SignInQuery("kim", kPasswordEncoded, client.port()));
    ASSERT_EQ(signIn.status, "SUCCESS");

    const std::string title = "새 공지: \"점검\" 안내";
    const std::string contents = "첫 줄\n둘째 줄 \\ 끝";
    TJSONObject body;
    body.put("user", MakeString("kim"));
    body.put("id", MakeString("m-1"));
    body.put("type", MakeString("MSG01"));
    body.put("title", MakeString(title));
    body.put("url", MakeString("http://example.test/notice?a=1&b=2"));
    body.put("contents", MakeString(contents));
    const auto reply = Push(body.toText());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;

    // The server's reply body is the very message it delivered.
    const std::string received = client.ReceiveOne(kWaitMs);
    EXPECT_EQ(received, reply->body);
    const auto message = TJSONObject::parseText(received);
    // Six members: the user is replaced by sessionId, leaving sessionId, id, type, title, url and
    // contents.
    EXPECT_EQ(message->memberCount(), 6u);
    EXPECT_EQ(message->getText("sessionId"), signIn.key);
    EXPECT_EQ(message->getText("id"), "m-1");
    EXPECT_EQ(message->getText("type"), "MSG01");
    EXPECT_EQ(message->getText("title"), title);
    EXPECT_EQ(message->getText("url"), "http://example.test/notice?a=1&b=2");
    EXPECT_EQ(message->getText("contents"), contents);
    // No second connection arrives within 200 ms, so the push was written once.
    EXPECT_FALSE(client.HasPendingConnection(200));

    // Without an id the server makes one up, a different one each time.
    const std::string noId = R"({"user":"kim","type":"MSG01","title":"t","url":"","contents":""})";
    ASSERT_TRUE(Push(noId));
    ASSERT_TRUE(Push(noId));
    const std::string firstId = TJSONObject::parseText(client.ReceiveOne(kWaitMs))->getText("id");
    const std::string secondId = TJSONObject::parseText(client.ReceiveOne(kWaitMs))->getText("id");
    EXPECT_FALSE(firstId.empty());
    EXPECT_NE(firstId, secondId);
}

TEST_F(DevServerTest, PushFailuresSayWhy) {
    // A socket that is not listening gives a registered port where delivery fails, which should
    // produce 502.
    LoopbackSocket refusing(false);
    ASSERT_EQ(SignIn(SignInQuery("kim", kPasswordEncoded, refusing.port())).status, "SUCCESS");

    // The tail of an object; each case supplies the opening brace and, where it wants one, a user
    // field.
    const std::string rest = R"("type":"MSG01","title":"t","url":"u","contents":"c"})";
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    // 404 for a user that is unknown or has never signed in, 502 when delivery fails, and 400 for
    // a body that is not a JSON object or lacks a title or user.
    const Case cases[] = {
        {"unknown user", R"({"user":"nobody",)" + rest, 404},
        {"never signed in", R"({"user":"lee",)" + rest, 404},
        {"client not listening", R"({"user":"kim",)" + rest, 502},
        {"not JSON", "user=kim", 400},
        {"not an object", "[1,2]", 400},
        {"no title", R"({"user":"kim","type":"MSG01","url":"u","contents":"c"})", 400},
        {"no user", "{" + rest, 400},
        {"empty", "", 400},
    };
    for (const Case& c : cases) {
        const auto result = Push(c.body);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_FALSE(result->body.empty()) << c.name;
    }
}

TEST(DevServerAddresses, OnlyLoopbackPeersCountAsLocal) {
    struct Case {
        const char* address;
        bool loopback;
    };
    // Any 127.x.y.z, ::1 and the IPv4-mapped form of a 127 address count; look-alike text, other
    // private addresses, the empty string and :: do not.
    const Case cases[] = {
        {"127.0.0.1", true},   {"127.1.2.3", true},
        {"::1", true},         {"::ffff:127.0.0.1", true},
        {"10.0.0.1", false},   {"::ffff:10.0.0.1", false},
        {"1127.0.0.1", false}, {"127.0.0.1.5", false},
        {"", false},           {"::", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
    }
}

TEST(DevServerCommandLine, ReadsUsersFromFileAndOptions) {
    test::TempFolder temp;
    const fs::path users = temp.Path() / "users.txt";
    // Blank lines and # comments are skipped even when indented; CRLF endings and surrounding
    // spaces are trimmed; the first colon splits the entry, so a password may contain colons.
    WriteFile(users,
              "# demo users\n\nkim:pw:with:colons\r\n  lee:space pw  \n   # indented comment\n");
    // --user "park:" gives an empty password; --listen is split into host and port.
    const auto command =
        ParseDevServerCommandLine({"--users", users.string(), "--user", "park:", "--listen",
                                   "0.0.0.0:0", "--version", "3.1"});
    const std::vector<UserEntry> expected = {
        {"kim", "pw:with:colons"}, {"lee", "space pw"}, {"park", ""}};
    EXPECT_EQ(command.config.users, expected);
    EXPECT_EQ(command.config.host, "0.0.0.0");
    EXPECT_EQ(command.config.port, 0);
    EXPECT_EQ(command.config.version, "3.1");

    // One line without a colon makes the whole file unusable.
    WriteFile(users, "kim:pw\nno-colon-here\n");
    // A bad users file, a missing file, an empty id, a listen address without a port, a port above
    // 65535, an option without its value and an unknown option must each raise UsageError.
    const std::vector<std::vector<std::string>> bad = {
        {"--users", users.string()},
        {"--users", (temp.Path() / "missing.txt").string()},
        {"--user", ":pw"},
        {"--listen", "127.0.0.1"},
        {"--listen", "127.0.0.1:70000"},
        {"--version"},
        {"--frobnicate"},
    };
    for (const auto& args : bad) {
        EXPECT_THROW(ParseDevServerCommandLine(args), UsageError) << args[0];
    }
}

}  // namespace
}  // namespace nuvik
