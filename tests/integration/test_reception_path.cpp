// The whole push path over loopback: the controller signs in to the development server over HTTP,
// its real receiver listens on the reported port, the server pushes through POST /admin/push, and
// the record reaches the controller through the main-thread hand-over.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ClientFakes.h"
#include "DevServer.h"
#include "LoopbackSupport.h"
#include "SendOnce.h"
#include "uHttpClientCurl.h"
#include "uReceiverBinding.h"

namespace nuvik {
namespace {

using namespace std::chrono_literals;
using test::FreePort;
using test::QueueDispatcher;

// Wires a real sign-in and push path into the client under test: a development server on an
// ephemeral loopback port, a TfrmClient built from the fixture's fakes plus a real HTTP client,
// and a receiver binding that hands messages to the client through m_dispatcher. Main-thread work
// only runs when a test drains the dispatcher.
class ReceptionPath : public ::testing::Test, public test::ClientFixture {
protected:
    void SetUp() override {
        DevServerConfig config;
        // Port 0 lets the server pick its own port; start() reports the one it took, and every
        // HTTP call below uses that.
        config.port = 0;
        config.users = {{"lee", "secret"}};
        // Lines the server hands to this callback are discarded.
        m_server = std::make_unique<DevServer>(std::move(config), [](const std::string&) {});
        m_serverPort = m_server->start();

        Connectivity.Ip = "127.0.0.1";
        Client = std::make_unique<TfrmClient>(TClientPlatform{
            Timers, Dialogs, Page, Tray, Window, Popup, Sound, Autostart, Connectivity, m_http,
            Launcher, Application, m_receiver, Browser, Forms, Paths, Paths.ProgramFolder / "nuvik",
            [this](std::string_view line) { Log.emplace_back(line); }});
        // The binding reads the key and encoding from the client's own fields rather than copies.
        // A key set after this call, as the second test does, therefore applies to the messages
        // that come after it.
        m_receiver.Bind(*Client, Client->LoginInfo.SessionKey, Client->edEncoding);
        Client->edSvrIP = "127.0.0.1:" + std::to_string(m_serverPort);
        // The receiver's port comes from a free-port probe, so the client reports a port on which
        // nothing else listens.
        Client->edPort = std::to_string(FreePort());
    }
    void TearDown() override {
        m_receiver.Unbind();
        m_server->stop();
    }

    // The server turns this body into a message and forwards it to the client's receiver. The
    // reply status shows whether that worked: 200 on delivery, 502 when the client cannot be
    // reached.
    httplib::Result Push(const std::string& body) {
        httplib::Client http("127.0.0.1", m_serverPort);
        return http.Post("/admin/push", body, "application/json");
    }

    QueueDispatcher m_dispatcher;
    // This sink runs on the receiver's threads, so every access to m_receiverLog, including the
    // reads in the tests, takes m_logMutex.
    ReceiverBinding m_receiver{m_dispatcher, ReceiverOptions{}, [this](std::string_view line, LogKind) {
                                   std::lock_guard lock(m_logMutex);
                                   m_receiverLog.emplace_back(line);
                               }};
    std::mutex m_logMutex;
    std::vector<std::string> m_receiverLog;
    WebHelpersHttpClient m_http;
    std::unique_ptr<DevServer> m_server;
    int m_serverPort = 0;
};

TEST_F(ReceptionPath, PushAfterSignInReachesTheControllerWithItsFields) {
    EnterCredentials("lee", "secret", false);
    ASSERT_TRUE(Client->ServerLogin(false));
    // If sign-in did not start the listener, the last page script is printed to show why.
    ASSERT_TRUE(m_receiver.IsListening()) << (Page.Scripts.empty() ? "" : Page.Scripts.back());

    const auto reply = Push(
        R"({"user":"lee","id":"n-1","type":"NOTICE","title":"\uc810\uac80","url":"http://example.org/a",)"
        R"("contents":"line one\nline two"})");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;

    // Drains queued main-thread work until the hand-over has added the item, or RunUntil gives up.
    ASSERT_TRUE(m_dispatcher.RunUntil([&] { return Client->MessageList.Count() == 1; }));
    const TMessageItem item = Client->MessageList.Item(0);
    EXPECT_EQ(item.MsgId, "n-1");
    EXPECT_EQ(item.MsgType, "NOTICE");
    EXPECT_EQ(item.Title, "\xEC\xA0\x90\xEA\xB2\x80");
    EXPECT_EQ(item.Url, "http://example.org/a");
    EXPECT_EQ(item.Contents, "line one\r\nline two");
    EXPECT_EQ(item.SessionId, Client->LoginInfo.SessionKey.get());
    EXPECT_TRUE(Client->Timer4->Enabled());
    EXPECT_TRUE(Client->Timer5->Enabled());

    // One second later on the main thread: the popup and the sound.
    ASSERT_TRUE(test::Fake(Client->Timer5).Fire());
    EXPECT_EQ(Popup.Shows, 1);
    EXPECT_EQ(Sound.Played.size(), 1u);

    // Signing out stops the receiver; the server can no longer reach the client.
    Client->mnuLogoutClick();
    EXPECT_FALSE(m_receiver.IsListening());
    const auto unreachable =
        Push(R"({"user":"lee","type":"T","title":"t","url":"u","contents":"c"})");
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->status, 502);
}

// Skips sign-in: the key is set directly and the receiver is activated by hand, so only the
// receiver path is exercised.
TEST_F(ReceptionPath, ThreePushesWithinOneSecondGiveOneRefreshOnePopupOneSound) {
    Client->LoginInfo.SessionKey = std::string("K-7");
    m_receiver.SetPort(std::stoi(Client->edPort));
    m_receiver.Activate();
    const int port = std::stoi(Client->edPort);
    for (int n = 1; n <= 3; ++n) {
        SendOnce("127.0.0.1", port,
                 R"({"sessionId":"K-7","id":"m-)" + std::to_string(n) +
                     R"(","type":"T","title":"t)" + std::to_string(n) +
                     R"(","url":"","contents":"c"})");
        // Each on the main thread in arrival order, as the receiver hands them over.
        ASSERT_TRUE(m_dispatcher.RunUntil([&] { return Client->MessageList.Count() == n; }));
    }
    // One start each means arrivals two and three did not restart timers already running from the
    // first.
    EXPECT_EQ(test::Fake(Client->Timer4).Starts, 1);
    EXPECT_EQ(test::Fake(Client->Timer5).Starts, 1);

    // One second after the first: the timers fire once each.
    ASSERT_TRUE(test::Fake(Client->Timer4).Fire());
    ASSERT_TRUE(test::Fake(Client->Timer5).Fire());
    // Fire returns false once a timer has fired, so each one ran once for all three messages.
    EXPECT_FALSE(test::Fake(Client->Timer4).Fire());
    EXPECT_FALSE(test::Fake(Client->Timer5).Fire());

    // The client window is hidden: its list is brought up to date once it shows.
    EXPECT_TRUE(Page.Scripts.empty());
    Window.Visible = true;
    Client->FormShow();
    ASSERT_EQ(Page.Scripts.size(), 1u);
    const std::string& script = Page.Scripts[0];
    const auto clear = script.find("WS_ClearMessage()");
    const auto third = script.find(R"(WS_AddMessage({"sessionId":"K-7","id":"m-3")");
    const auto second = script.find(R"(WS_AddMessage({"sessionId":"K-7","id":"m-2")");
    const auto first = script.find(R"(WS_AddMessage({"sessionId":"K-7","id":"m-1")");
    ASSERT_NE(first, std::string::npos) << script;
    EXPECT_LT(clear, third);
    EXPECT_LT(third, second);
    EXPECT_LT(second, first);
    EXPECT_EQ(Popup.Shows, 1);
    EXPECT_EQ(Sound.Played.size(), 1u);
    EXPECT_TRUE(Dialogs.Informations.empty());
}

// The push tool writes to the receiver's port directly and does not go through the server.
// std::system returning 0 is the tool's exit status.
TEST_F(ReceptionPath, PushToolDeliversStraightToTheClientPort) {
    EnterCredentials("lee", "secret", false);
    ASSERT_TRUE(Client->ServerLogin(false));
    const std::string command = std::string(NUVIK_PUSH_PROGRAM) +
                                " --to 127.0.0.1:" + Client->edPort + " --session " +
                                Client->LoginInfo.SessionKey.get() +
                                " --title 'from the tool' --id tool-1 --contents 'a b'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(m_dispatcher.RunUntil([&] { return Client->MessageList.Count() == 1; }));
    EXPECT_EQ(Client->MessageList.Item(0).Title, "from the tool");
    EXPECT_EQ(Client->MessageList.Item(0).MsgId, "tool-1");

    // A wrong key is refused by the receiver; the tool itself has done its part.
    const std::string wrongKey = std::string(NUVIK_PUSH_PROGRAM) +
                                 " --to 127.0.0.1:" + Client->edPort + " --session nope --title x";
    // The tool exits 0 even with a wrong key. The refusal shows only in the receiver's log, so the
    // wait below looks there.
    ASSERT_EQ(std::system(wrongKey.c_str()), 0);
    ASSERT_TRUE(m_dispatcher.RunUntil([&] {
        std::lock_guard lock(m_logMutex);
        for (const auto& line : m_receiverLog) {
            // rfind at position 0 is a prefix test on the line.
            if (line.rfind("Does not matched session-key of messge.", 0) == 0)
                return true;
        }
        return false;
    }));
    // The refused message did not add a second item.
    EXPECT_EQ(Client->MessageList.Count(), 1);
}

}  // namespace
}  // namespace nuvik
