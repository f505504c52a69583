// The local address really changes: in a network namespace of its own the test gives an interface
// one address, signs in to the development server, moves the interface to another network and
// checks that the client signs in again from there and that a push reaches it at the new address.
//
// The test runs itself a second time under `unshare -rn` (a user and network namespace, so no
// privileges are needed); where that cannot be done it says so and skips.
#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "ClientFakes.h"
#include "DevServer.h"
#include "LoopbackSupport.h"
#include "uHttpClientCurl.h"
#include "uLocalAddress.h"
#include "uReceiverBinding.h"

namespace nuvik {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInsideNamespace = "NUVIK_TEST_IN_NETNS";
// The server's address stays put; the route to it names the client's current address as source,
// as the route through a real network's gateway would.
constexpr const char* kServerIp = "10.200.0.1";
constexpr const char* kFirstIp = "10.77.0.2";
constexpr const char* kSecondIp = "10.78.0.2";
constexpr const char* kInterface = "nv0";

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The command's exit status and what it wrote.
std::pair<int, std::string> Capture(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, output};
    }
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output += buffer.data();
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string ServerRoute(const char* source) {
    return std::string("ip route replace local ") + kServerIp + " dev lo src " + source +
           " table local";
}

// An interface with only addresses; a bridge without ports serves where the kernel has no dummy
// driver.
bool MakeInterface() {
    const std::string name = kInterface;
    return Shell("ip link set lo up") &&
           (Shell("ip link add " + name + " type dummy 2>/dev/null") ||
            Shell("ip link add " + name + " type bridge")) &&
           Shell("ip addr add " + std::string(kFirstIp) + "/24 dev " + name) &&
           Shell("ip link set " + name + " up") && Shell(ServerRoute(kFirstIp));
}

// The laptop joins another network: the new address comes, the old one goes.
bool MoveToSecondNetwork() {
    const std::string name = kInterface;
    return Shell("ip addr add " + std::string(kSecondIp) + "/24 dev " + name) &&
           Shell(ServerRoute(kSecondIp)) &&
           Shell("ip addr del " + std::string(kFirstIp) + "/24 dev " + name);
}

// The real address lookup; the change event is the test's to give, as the network monitor would.
class NamespaceConnectivity : public IConnectivity {
public:
    bool IsConnected() override { return true; }
    std::string LocalIpv4(const std::string& serverAddress) override {
        return LocalIpv4Toward(serverAddress);
    }
    void WatchAddressChanges(std::function<void()> onChange) override {
        OnChange = std::move(onChange);
    }
    std::function<void()> OnChange;
};

void RunInsideNamespace() {
    ASSERT_TRUE(MakeInterface()) << "could not set up the interface in the namespace";

    DevServerConfig config;
    config.host = "0.0.0.0";
    config.port = 0;
    config.users = {{"lee", "secret"}};
    DevServer server(std::move(config), [](const std::string&) {});
    const int serverPort = server.start();

    test::ClientFixture fixture;
    test::QueueDispatcher dispatcher;
    ReceiverBinding receiver(dispatcher, ReceiverOptions{}, [](std::string_view, LogKind) {});
    WebHelpersHttpClient http;
    NamespaceConnectivity connectivity;
    TfrmClient client(TClientPlatform{
        fixture.Timers, fixture.Dialogs, fixture.Page, fixture.Tray, fixture.Window,
        fixture.Popup, fixture.Sound, fixture.Autostart, connectivity, http, fixture.Launcher,
        fixture.Application, receiver, fixture.Browser, fixture.Forms, fixture.Paths,
        fixture.Paths.ProgramFolder / "nuvik", [](std::string_view) {}});
    receiver.Bind(client, client.LoginInfo.SessionKey, client.edEncoding);
    client.edSvrIP = std::string(kServerIp) + ":" + std::to_string(serverPort);
    client.edPort = std::to_string(test::FreePort());
    client.edLoginID = "lee";
    client.edPwd = "secret";

    ASSERT_TRUE(client.ServerLogin(false));
    ASSERT_TRUE(receiver.IsListening());
    ASSERT_EQ(server.users().registration("lee")->ip, kFirstIp);

    ASSERT_TRUE(MoveToSecondNetwork());
    ASSERT_TRUE(connectivity.OnChange);
    connectivity.OnChange();
    ASSERT_TRUE(test::Fake(client.AddressTimer).Fire());

    EXPECT_EQ(client.ReportedIp, kSecondIp);
    EXPECT_EQ(server.users().registration("lee")->ip, kSecondIp);
    ASSERT_TRUE(receiver.IsListening());

    httplib::Client admin("127.0.0.1", serverPort);  // pushes are taken from this machine only
    const auto reply = admin.Post(
        "/admin/push",
        R"({"user":"lee","id":"n-1","type":"T","title":"moved","url":"","contents":"c"})",
        "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_TRUE(dispatcher.RunUntil([&] { return client.MessageList.Count() == 1; }, 10s));

    receiver.Unbind();
    server.stop();
}

TEST(AddressInNamespace, SecondSignInCarriesTheNewAddress) {
    if (std::getenv(kInsideNamespace) != nullptr) {
        RunInsideNamespace();
        return;
    }
    if (!Shell("unshare -rn true >/dev/null 2>&1")) {
        GTEST_SKIP() << "network namespaces cannot be made here (unshare -rn failed)";
    }
    if (!Shell("command -v ip >/dev/null 2>&1")) {
        GTEST_SKIP() << "the ip tool (iproute2) is missing";
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto [status, output] =
        Capture(std::string(kInsideNamespace) + "=1 unshare -rn '" + self +
                "' --gtest_filter=AddressInNamespace.SecondSignInCarriesTheNewAddress 2>&1");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace nuvik
