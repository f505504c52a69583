// Following the local address while signed in: change events and watchdog ticks, the settling
// wait, and the automatic sign-in that tells the server the new address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientFakes.h"
#include "uLoginSession.h"

namespace nuvik {
namespace {

using test::Fake;
using test::kFailReply;
using test::kSuccessReply;

const std::string kOldIp = "192.0.2.7";
const std::string kNewIp = "198.51.100.4";

class AddressFollow : public ::testing::Test, public test::ClientFixture {
protected:
    AddressFollow() { Client->edSvrIP = "srv:8080"; }

    void SignIn() {
        EnterCredentials("kim", "pw", false);
        Http.Replies = {kSuccessReply};
        Client->btnLoginClick();
        ASSERT_TRUE(Receiver.Listening);
        ASSERT_EQ(Http.Requests.size(), 1u);
        Log.clear();
    }

    bool Settle() { return Fake(Client->AddressTimer).Fire(); }

    std::string AutomaticRequestFrom(const std::string& ip) const {
        return "http://srv:8080/nuvikLogin.zr?id=kim&autoStart=true&ip=" + ip + "&port=" + Client->edPort;
    }
};

TEST_F(AddressFollow, ChangeWhileSignedInSignsInAgainOnceSettled) {
    SignIn();
    Connectivity.Ip = kNewIp;
    Connectivity.Changed();
    EXPECT_EQ(Http.Requests.size(), 1u);  // not before the address has settled
    ASSERT_TRUE(Settle());

    ASSERT_EQ(Http.Requests.size(), 2u);
    EXPECT_EQ(Http.Requests[1], AutomaticRequestFrom(kNewIp));
    EXPECT_EQ(Log, (std::vector<std::string>{
                       "Local address changed from [" + kOldIp + "] to [" + kNewIp +
                           "]: signing in again",
                       "자동으로 로그인 시도를 합니다.", "SERVER 활성화에 성공하였습니다.(1234)"}));
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_EQ(Receiver.Activations, 2);
    EXPECT_EQ(Client->ReportedIp, kNewIp);
    EXPECT_EQ(Tray.State, kOnlineStateOn);
    EXPECT_TRUE(Client->Timer2->Enabled());
    EXPECT_FALSE(Client->AddressTimer->Enabled());

    // Nothing further until the address moves again.
    Connectivity.Changed();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Http.Requests.size(), 2u);
}

TEST_F(AddressFollow, ChangeWhileSignedOutDoesNothing) {
    EnterCredentials("kim", "pw", true);
    Connectivity.Ip = kNewIp;
    Connectivity.Changed();
    EXPECT_FALSE(Client->AddressTimer->Enabled());

    SignIn();
    Client->mnuLogoutClick();
    Connectivity.Ip = "203.0.113.9";
    Connectivity.Changed();
    EXPECT_FALSE(Client->AddressTimer->Enabled());
    Client->Timer2->SetEnabled(true);
    Fake(Client->Timer2).Fire();
    EXPECT_FALSE(Client->AddressTimer->Enabled());
    EXPECT_EQ(Http.Requests.size(), 1u);
}

// Every event restarts the wait; the sign-in happens once, for the address it settled on, and
// not at all when it settled back where it was.
TEST_F(AddressFollow, FlappingNetworkGivesOneSignInPerSettledChange) {
    SignIn();
    const int startsBefore = Fake(Client->AddressTimer).Starts;
    for (int i = 0; i < 6; ++i) {
        Connectivity.Ip = i % 2 == 0 ? kNewIp : "";
        Connectivity.Changed();
    }
    EXPECT_EQ(Fake(Client->AddressTimer).Starts - startsBefore, 6);
    Connectivity.Ip = kNewIp;
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Settle());  // one-shot
    ASSERT_EQ(Http.Requests.size(), 2u);
    EXPECT_EQ(Http.Requests[1], AutomaticRequestFrom(kNewIp));

    for (const char* ip : {"203.0.113.9", "", "203.0.113.10"}) {
        Connectivity.Ip = ip;
        Connectivity.Changed();
    }
    Connectivity.Ip = kNewIp;  // back where it was
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Http.Requests.size(), 2u);
}

// A wake from suspend is an event like a network change; and a change that no event reported is
// found at the watchdog's next tick.
TEST_F(AddressFollow, WakingFromSuspendOrAWatchdogTickFindsTheNewAddress) {
    SignIn();
    Connectivity.Ip = kNewIp;  // changed while asleep
    Connectivity.Changed();    // PrepareForSleep(false)
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Http.Requests.size(), 2u);
    EXPECT_EQ(Http.Requests[1], AutomaticRequestFrom(kNewIp));

    Connectivity.Ip = "203.0.113.9";  // no event this time
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_EQ(Http.Requests.size(), 2u);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Http.Requests.size(), 3u);
    EXPECT_EQ(Http.Requests[2], AutomaticRequestFrom("203.0.113.9"));
    // A tick that sees the reported address starts nothing.
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_FALSE(Client->AddressTimer->Enabled());
}

TEST_F(AddressFollow, FailedSignInLeavesTheClientSignedOutWithTheWatchdogRunning) {
    SignIn();
    Connectivity.Ip = kNewIp;
    Http.Replies = {kFailReply};
    Connectivity.Changed();
    Window.Visible = false;
    ASSERT_TRUE(Settle());

    ASSERT_EQ(Http.Requests.size(), 2u);
    EXPECT_FALSE(Receiver.Listening);
    EXPECT_EQ(Tray.State, kOnlineStateOff);
    EXPECT_TRUE(Tray.LoginEnabled);
    EXPECT_FALSE(Tray.LogoutEnabled);
    EXPECT_TRUE(Window.Visible);
    EXPECT_EQ(Client->lbAlert.Caption, kTextConnectFailedAlert);
    EXPECT_TRUE(Client->Timer2->Enabled());
    EXPECT_TRUE(Client->FailedLogin.LoginId.empty());

    // The watchdog signs in again as after any failed sign-in (automatic sign-in set).
    Client->cbAutoLog = true;
    Http.Replies = {kSuccessReply};
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_EQ(Client->ReportedIp, kNewIp);
}

}  // namespace
}  // namespace nuvik
