// Ending the desktop client through its quit action, on a private session bus with a stand-in
// client process.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DesktopClientControl.h"

extern char** environ;

namespace nuvik {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTestApplicationId = "org.zr.Nuvik";
constexpr auto kStartTimeout = 10s;
constexpr auto kQuitTimeout = 10s;
// This limit is used where the answer should come at once or a timeout is the expected outcome, so
// the test does not wait the full ten seconds for it.
constexpr auto kShortTimeout = 300ms;
constexpr auto kPoll = 20ms;

class RecordingLauncher : public IProcessLauncher {
public:
    void LaunchDetached(const TProcessLaunch& launch) override { Launches.push_back(launch); }
    std::vector<TProcessLaunch> Launches;
};

// Asks the bus daemon through NameHasOwner; no bus or a failed call both read as not owned, since
// owned starts FALSE.
bool NameOwned(const char* name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    g_object_unref(bus);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

// The condition is checked before any sleep, so an already true condition returns at once;
// otherwise it is polled every 20 ms, about 15 times within a 300 ms limit.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// One stand-in client process, killed at the end of the test whatever happened.
class StandIn {
public:
    // argv points into the strings held by args, so args must outlive the posix_spawn call; if
    // spawning fails, m_pid stays -1 and the destructor does nothing.
    explicit StandIn(std::vector<std::string> options) {
        std::vector<std::string> args{NUVIK_STANDIN_CLIENT, kTestApplicationId};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
    }
    ~StandIn() {
        // A reaped pid may already belong to another process, so only an unreaped child is killed
        // and then waited for.
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit status once it has ended, -1 while it runs.
    int ExitStatus() {
        int status = 0;
        if (!m_reaped && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            // A normal exit gives its code; a death by signal gives 128 plus the signal, so
            // SIGKILL (9) reads as 137. The value is kept because a second waitpid on the same
            // child would fail.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
};

struct ControlFixture : ::testing::Test {
    DesktopClientControl MakeControl() {
        DesktopClient client;
        client.ApplicationId = kTestApplicationId;
        client.ProgramFile = NUVIK_STANDIN_CLIENT;
        client.RestartLaunch = TProcessLaunch{NUVIK_STANDIN_CLIENT, {}, {}};
        return DesktopClientControl(client, Launcher);
    }
    RecordingLauncher Launcher;
};

// Dots become slashes under a leading slash, and a hyphen becomes an underscore: "org.zr.my-app"
// gives "/org/zr/my_app".
TEST(ApplicationObjectPathTest, FollowsTheApplicationId) {
    EXPECT_EQ(ApplicationObjectPath("org.zr.Nuvik"), "/org/zr/Nuvik");
    EXPECT_EQ(ApplicationObjectPath("org.zr.my-app"), "/org/zr/my_app");
}

TEST_F(ControlFixture, ClientThatHonoursQuitEndsAndIsStartedAgain) {
    StandIn client({});
    // The control is built only after the name is owned, so RequestQuit sees a running client.
    ASSERT_TRUE(WaitFor([] { return NameOwned(kTestApplicationId); }, kStartTimeout));
    auto control = MakeControl();

    ASSERT_TRUE(control.RequestQuit());
    ASSERT_TRUE(control.WaitGone(kQuitTimeout));
    EXPECT_FALSE(NameOwned(kTestApplicationId));
    // The process may still be exiting after it drops its name, so its end is waited for briefly.
    EXPECT_TRUE(WaitFor([&] { return client.ExitStatus() >= 0; }, kShortTimeout));
    EXPECT_EQ(client.ExitStatus(), 0) << "ended through its quit action, not by a signal";

    EXPECT_TRUE(control.Restart());
    ASSERT_EQ(Launcher.Launches.size(), 1u);
    EXPECT_EQ(Launcher.Launches[0].Program, NUVIK_STANDIN_CLIENT);
}

TEST_F(ControlFixture, ClientThatIgnoresQuitTimesOut) {
    StandIn client({"--ignore-quit"});
    ASSERT_TRUE(WaitFor([] { return NameOwned(kTestApplicationId); }, kStartTimeout));
    auto control = MakeControl();

    // The request reaches the client, so it counts as sent even though the client ignores it.
    EXPECT_TRUE(control.RequestQuit());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(control.WaitGone(kShortTimeout));
    // This shows WaitGone gave up after its own short limit and not after the quit limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kQuitTimeout);
    EXPECT_EQ(client.ExitStatus(), -1) << "still running";
}

TEST_F(ControlFixture, NoClientRunningIsNotAskedAndNotStarted) {
    ASSERT_FALSE(NameOwned(kTestApplicationId));
    auto control = MakeControl();

    // With nothing running there is nothing to end, so both calls succeed, while Restart reports
    // that nothing was started again.
    EXPECT_TRUE(control.RequestQuit());
    EXPECT_TRUE(control.WaitGone(kShortTimeout));
    EXPECT_FALSE(control.Restart());
    EXPECT_TRUE(Launcher.Launches.empty());
}

TEST_F(ControlFixture, ClientWithoutBusNameIsEndedBySignalAndStartedAgain) {
    StandIn client({"--no-bus"});
    ASSERT_TRUE(
        WaitFor([] { return !FindProcessesRunning(NUVIK_STANDIN_CLIENT).empty(); }, kStartTimeout));
    ASSERT_FALSE(NameOwned(kTestApplicationId));
    auto control = MakeControl();

    ASSERT_TRUE(control.RequestQuit());
    EXPECT_TRUE(control.WaitGone(kQuitTimeout));
    // Any end counts here, including a signal's 128-plus status.
    EXPECT_GE(client.ExitStatus(), 0);
    EXPECT_TRUE(control.Restart());
    EXPECT_EQ(Launcher.Launches.size(), 1u);
}

}  // namespace
}  // namespace nuvik
