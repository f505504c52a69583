/*
 * Tests the client's platform helpers. These cover splitting a server address into host and port,
 * finding the local IPv4 address used toward the server, and starting a detached program with each
 * argument intact. They also cover the tray tooltip text, and the handover of received messages to
 * one page refresh, popup and sound. The fixture tests drive the client through fakes and check
 * what its timers, page, popup and sound recorded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ClientFakes.h"
#include "TempFolder.h"
#include "uLocalAddress.h"
#include "uProcessLauncherPosix.h"
#include "uTrayToolTip.h"

namespace nuvik {
namespace {

using test::Fake;

TEST(LocalAddress, SplitsHostAndPort) {
    EXPECT_EQ(SplitHostPort("srv:8080").Host, "srv");
    EXPECT_EQ(SplitHostPort("srv:8080").Port, "8080");
    // With no port, or an empty one after the colon, the port is expected to be "80".
    EXPECT_EQ(SplitHostPort("srv").Port, "80");
    EXPECT_EQ(SplitHostPort("srv:").Port, "80");
}

TEST(LocalAddress, ServerOnLoopbackIsReachedFromLoopback) {
    EXPECT_EQ(LocalIpv4Toward("127.0.0.1:8080"), "127.0.0.1");
}

TEST(LocalAddress, UnresolvableServerStillGivesSomeAddress) {
    // Falls back to an interface or the host name; a machine with neither gives empty text.
    const std::string address = LocalIpv4Toward("");
    // The result depends on the machine's interfaces, so only its shape is checked: empty, or text
    // holding a dot.
    EXPECT_TRUE(address.empty() || address.find('.') != std::string::npos) << address;
}

TEST(ProcessLauncher, StartsDetachedWithEachArgumentWhole) {
    test::TempFolder temp;
    const auto script = temp.Path() / "UpdateNuvik";
    const auto record = temp.Path() / "argv.txt";
    // The script prints each argument in brackets on its own line into a side file, then renames
    // it, so the wait below only sees a complete record.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '"
                          << record.string() << ".tmp' && mv '" << record.string() << ".tmp' '"
                          << record.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    PosixProcessLauncher launcher;
    // The second argument holds a space and a double quote; the record proves it arrives as one
    // unchanged argument.
    launcher.LaunchDetached({script, {"3.0.1", "http://s/a b\"c"}, ""});

    // The launch does not wait for the program, so the test polls: up to 500 tries of 10 ms each,
    // about five seconds.
    for (int wait = 0; wait < 500 && !std::filesystem::exists(record); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(record);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[3.0.1]\n[http://s/a b\"c]\n");
}

class MessageHandOver : public ::testing::Test, public test::ClientFixture {};

TEST_F(MessageHandOver, MessagesWithinOneSecondShareOneRefreshPopupAndSound) {
    Client->edSoundNm = "/s.wav";
    Client->cbSound = false;  // the arrival sound plays all the same
    Client->Timer2->SetEnabled(true);

    // The three arrivals come with no fake time passing, so all fall in one window: Timer4 and
    // Timer5 are each expected to start once for all three.
    for (const char* id : {"1", "2", "3"}) {
        Client->ReceptionStarted();
        // The watchdog is expected to be off during each reception and back on after the last one
        // finishes.
        EXPECT_FALSE(Client->Timer2->Enabled());
        TJsonMsg msg;
        msg.MsgId = id;
        Client->MessageAccepted(msg);
        Client->ReceptionFinished();
    }
    EXPECT_EQ(Client->MessageList.Count(), 3);
    EXPECT_EQ(Fake(Client->Timer4).Starts, 1);
    EXPECT_EQ(Fake(Client->Timer5).Starts, 1);
    EXPECT_FALSE(Window.Visible);
    EXPECT_TRUE(Client->Timer2->Enabled());

    ASSERT_TRUE(Fake(Client->Timer4).Fire());
    ASSERT_TRUE(Fake(Client->Timer5).Fire());
    EXPECT_FALSE(Fake(Client->Timer4).Fire());  // one-shot
    EXPECT_FALSE(Fake(Client->Timer5).Fire());
    EXPECT_EQ(Page.Scripts.size(), 1u);  // one refresh of the page's list
    // Counts the WS_AddMessage calls in the one script by searching again from one past each hit.
    int added = 0;
    for (auto at = Page.Scripts[0].find("WS_AddMessage("); at != std::string::npos;
         at = Page.Scripts[0].find("WS_AddMessage(", at + 1)) {
        ++added;
    }
    EXPECT_EQ(added, 3);
    EXPECT_EQ(Popup.Shows, 1);
    EXPECT_EQ(Sound.Played, std::vector<std::string>{"/s.wav"});
}

TEST_F(MessageHandOver, ReceptionRestartsTheWatchdogPeriod) {
    Client->Timer2->SetEnabled(true);
    const int before = Fake(Client->Timer2).Starts;
    Client->ReceptionStarted();
    // A reception that fails still ends with ReceptionFinished, which is expected to restart the
    // watchdog exactly once.
    Client->ReceptionFailed();
    Client->ReceptionFinished();
    EXPECT_EQ(Fake(Client->Timer2).Starts, before + 1);
    EXPECT_FALSE(Window.Topmost);
}

TEST(TrayToolTip, NamesTheStateAfterTheProgram) {
    struct Case {
        bool signedIn;
        std::string id;
        std::string text;
    };
    // Control characters in the id are expected to become spaces, and a 200-character id to be cut
    // to 64.
    const std::vector<Case> cases = {
        {true, "kim", "누리보 - kim 로그인됨"},
        {true, "", "누리보 - 로그인됨"},
        {false, "kim", "누리보 - 로그아웃됨"},
        {true, "a\nb\tc", "누리보 - a b c 로그인됨"},
        {true, std::string(200, 'x'), "누리보 - " + std::string(64, 'x') + " 로그인됨"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrayToolTipText(c.signedIn, c.id), c.text) << c.id;
    }
}

}  // namespace
}  // namespace nuvik
