/*
 * Drives the sign-in controller through a shared client fixture whose fake HTTP client, receiver,
 * tray, window, page, dialogs and timers record what the controller does. Tests call its handlers
 * directly (the sign-in button, tray menu items, the settings OK) or fire its timers with
 * Fake(...).Fire(): Timer2 acts as the watchdog that signs in again, Timer3 as the delayed version
 * check and Timer1 as the alert blinker. Replies are queued in Http.Replies before an action and
 * used by its requests in order. Http.OnRequest lets a test act while a request is in flight, to
 * show that no second request starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ClientFakes.h"
#include "uIniFile.h"
#include "uLoginSession.h"

namespace nuvik {
namespace {

using test::Fake;
using test::kFailReply;
using test::kSuccessReply;

class LoginSession : public ::testing::Test, public test::ClientFixture {
protected:
    LoginSession() { Client->edSvrIP = "srv:8080"; }

    // Walks the page scripts from the newest back and returns the latest WS_ShowLoginMessage call,
    // or an empty string if none ran, so only the status the user would see last is compared.
    std::string LastStatus() const {
        for (auto it = Page.Scripts.rbegin(); it != Page.Scripts.rend(); ++it) {
            if (it->rfind("WS_ShowLoginMessage(", 0) == 0) {
                return *it;
            }
        }
        return {};
    }
    // Builds the expected script with the same escaping function the controller uses, so these
    // tests do not depend on the escaping rules checked at the end.
    static std::string Status(const std::string& text) { return ShowLoginMessageScript(text); }

    // Leaves the client signed in with exactly one request sent, which later tests count from.
    void SignIn() {
        EnterCredentials("kim", "pw", true);
        Http.Replies = {kSuccessReply};
        Client->btnLoginClick();
        ASSERT_TRUE(Receiver.Listening);
    }
};

// Only the password is URL-encoded: the id 'kim lee ' goes out verbatim, while 'a b/1' becomes
// a+b%2F%31, with the space as '+', '/' as %2F and even the digit 1 as %31.
TEST_F(LoginSession, ManualRequestEncodesOnlyThePassword) {
    EnterCredentials("kim lee ", "a b/1", false);
    Http.Replies = {kFailReply};
    Client->btnLoginClick();
    ASSERT_EQ(Http.Requests.size(), 1u);
    EXPECT_EQ(
        Http.Requests[0],
        "http://srv:8080/nuvikLogin.zr?id=kim lee &password=a+b%2F%31&ip=192.0.2.7&port=1234");
    EXPECT_EQ(Log, std::vector<std::string>{"수동으로 로그인 시도를 합니다."});
}

// ServerLogin(true) is the automatic form: autoStart=true takes the place of the password, so
// 'secret' never appears in the URL, and the log line differs from the manual one.
TEST_F(LoginSession, AutomaticFormSendsNoPassword) {
    EnterCredentials("kim", "secret", false);
    Http.Replies = {kSuccessReply};
    EXPECT_TRUE(Client->ServerLogin(true));
    EXPECT_EQ(Http.Requests[0],
              "http://srv:8080/nuvikLogin.zr?id=kim&autoStart=true&ip=192.0.2.7&port=1234");
    EXPECT_EQ(Log[0], "자동으로 로그인 시도를 합니다.");
}

// One successful sign-in must leave every part in the signed-in state: session key stored, tray
// switched to logout and on, the list page shown with only its layout script and no status line,
// the receiver on the port the request announced, the window hidden and no box shown.
TEST_F(LoginSession, SuccessSignsInInOrder) {
    Client->cbAutoLog = true;
    SignIn();
    EXPECT_EQ(Client->LoginInfo.SessionKey.get(), "K-123");
    EXPECT_FALSE(Tray.LoginEnabled);
    EXPECT_TRUE(Tray.LogoutEnabled);
    EXPECT_EQ(Tray.State, "on");
    EXPECT_EQ(Client->lblLoginID, "로그인 ID : kim");
    EXPECT_EQ(Client->Notebook1, TNotebookPage::tbList);
    EXPECT_EQ(Page.Scripts, std::vector<std::string>{"WS_ShowListLayout()"});
    EXPECT_EQ(Receiver.Port, 1234);
    EXPECT_FALSE(Window.Visible);
    EXPECT_TRUE(Dialogs.Informations.empty());
    EXPECT_EQ(Log, (std::vector<std::string>{"수동으로 로그인 시도를 합니다.",
                                             "SERVER 활성화에 성공하였습니다.(1234)"}));
    // Every successful sign-in stores the settings, the password included.
    EXPECT_EQ(TIniFile(ReadSettings()).Value("Login", "LoginID"), "kim");
    // The sign-in action restarts the watchdog when it is done.
    EXPECT_TRUE(Client->Timer2->Enabled());
    EXPECT_FALSE(Window.Busy);
}

// The success marker is compared without regard to letter case.
TEST_F(LoginSession, LowerCaseSuccessCounts) {
    EnterCredentials("kim", "pw", false);
    Http.Replies = {test::LoginReply("success", "k")};
    EXPECT_TRUE(Client->ServerLogin(false));
}

// One row of the parameterized action test: the state set before the sign-in button is pressed and
// what the fakes must show afterwards.
struct ActionCase {
    const char* name;
    std::string id;
    std::string password;
    bool connected;
    bool listening;
    std::string reply;
    std::vector<std::string> boxes;  // information boxes shown
    std::string status;              // last status line, empty for none
    // HTTP requests the action must send; 0 when a check stops it before the server is asked.
    int requests;
    // Whether Timer2 runs afterwards: the blank-field rows expect it stopped, every other row
    // expects it restarted.
    bool timersRestarted;
};

class LoginAction : public ::testing::TestWithParam<ActionCase>, public test::ClientFixture {};

TEST_P(LoginAction, ShowsTheRightTextAndRestartsTheWatchdog) {
    const ActionCase& c = GetParam();
    EnterCredentials(c.id, c.password, false);
    Connectivity.Connected = c.connected;
    Receiver.Listening = c.listening;
    Http.Replies = {c.reply};
    Window.Visible = false;
    Client->btnLoginClick();
    EXPECT_EQ(Dialogs.Informations, c.boxes);
    // An empty status means the action must not end with any page script, since the last script is
    // then compared with an empty string.
    const std::string expectedStatus = c.status.empty() ? "" : ShowLoginMessageScript(c.status);
    EXPECT_EQ(Page.Scripts.empty() ? "" : Page.Scripts.back(), expectedStatus);
    EXPECT_EQ(static_cast<int>(Http.Requests.size()), c.requests);
    EXPECT_EQ(Client->Timer2->Enabled(), c.timersRestarted);
}

const char* const kBadPair = "로그인 ID 또는 비밀번호를 확인하세요";
const char* const kFailedBox = "접속이 실패하였습니다. 접속정보를 확인하세요";

// The rows fix the order of checks: a whitespace-only id is rejected before the password, and a
// missing connection is reported even while already listening, so connectivity comes before the
// listening state. Every reply that is not a success (a FAIL verdict, plain text, a non-JSON page,
// a result of the wrong shape) gives the same box and blames the pair; only a missing reply
// changes the status line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginAction,
    ::testing::Values(
        ActionCase{"BlankId", " \t", "pw", true, false, "", {"ID 를 입력하세요."}, "", 0, false},
        ActionCase{
            "BlankPassword", "kim", "  ", true, false, "", {"암호를 입력하세요."}, "", 0, false},
        ActionCase{"NoConnection",
                   "kim",
                   "pw",
                   false,
                   true,
                   "",
                   {},
                   "인터넷 연결을 확인 하세요.",
                   0,
                   true},
        ActionCase{"AlreadyListening",
                   "kim",
                   "pw",
                   true,
                   true,
                   "",
                   {},
                   "이미 로그인 되어 있습니다.",
                   0,
                   true},
        ActionCase{"WrongPassword",
                   "kim",
                   "pw",
                   true,
                   false,
                   test::LoginReply("FAIL", ""),
                   {kFailedBox},
                   kBadPair,
                   1,
                   true},
        // A reply that could not be used (a redirect to another host, a broken body).
        ActionCase{"FailText", "kim", "pw", true, false, "FAIL", {kFailedBox}, kBadPair, 1, true},
        // No HTTP reply at all: the same box, but the status line does not blame the password.
        ActionCase{"NoReply",
                   "kim",
                   "pw",
                   true,
                   false,
                   test::kNoReply,
                   {kFailedBox},
                   kTextServerUnreachable,
                   1,
                   true},
        ActionCase{
            "HttpServiceError", "kim", "pw", true, false, "ERROR", {kFailedBox}, kBadPair, 1, true},
        ActionCase{"NotJson",
                   "kim",
                   "pw",
                   true,
                   false,
                   "<html>502</html>",
                   {kFailedBox},
                   kBadPair,
                   1,
                   true},
        ActionCase{"WrongShape",
                   "kim",
                   "pw",
                   true,
                   false,
                   R"({"result":["SUCCESS"]})",
                   {kFailedBox},
                   kBadPair,
                   1,
                   true}),
    [](const auto& param) { return std::string(param.param.name); });

// Starting hidden with the tray on, a failed button press must bring the window back and switch
// the tray off.
TEST_F(LoginSession, FailedActionShowsTheHiddenWindowAndGoesOffline) {
    EnterCredentials("kim", "pw", false);
    Window.Visible = false;
    Tray.State = "on";
    Client->btnLoginClick();
    EXPECT_TRUE(Window.Visible);
    EXPECT_EQ(Tray.State, "off");
    EXPECT_FALSE(Receiver.Listening);
}

// The no-reply log line names the server address and the transport's reason; the call returns
// false and the client goes offline as after a refused pair.
TEST_F(LoginSession, NoReplyIsLoggedWithTheAddressAndTheReason) {
    EnterCredentials("kim", "pw", false);
    Http.Replies = {test::kNoReply};
    Tray.State = "on";
    EXPECT_FALSE(Client->ServerLogin(false));
    EXPECT_EQ(Log, (std::vector<std::string>{"수동으로 로그인 시도를 합니다.",
                                             "Sign-in: no reply from srv:8080: Connection refused"}));
    EXPECT_EQ(Tray.State, "off");
    EXPECT_FALSE(Receiver.Listening);
}

// A server that is down refused nothing: the watchdog keeps trying at every tick instead of
// remembering the pair as failed, and brings the window up only the first time.
TEST_F(LoginSession, WatchdogKeepsTryingWhileTheServerDoesNotAnswer) {
    EnterCredentials("kim", "pw", true);
    Http.Replies = {test::kNoReply, test::kNoReply, kSuccessReply};
    Window.Visible = false;
    Client->Timer2->SetEnabled(true);

    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_EQ(LastStatus(), Status(kTextServerUnreachable));
    EXPECT_TRUE(Client->FailedLogin.LoginId.empty());
    EXPECT_TRUE(Window.Visible);
    EXPECT_TRUE(Client->Timer2->Enabled());

    // Hidden again: a second unanswered tick must not bring the window up, as only the first
    // failure in a row shows it.
    Window.Visible = false;
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_EQ(Http.Requests.size(), 2u);
    EXPECT_FALSE(Window.Visible);

    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_TRUE(Dialogs.Informations.empty());
}

// While a request waits for its server the main loop goes on: a watchdog tick, another sign-in
// action or the version check's timer can arrive. None of them starts a second request.
TEST_F(LoginSession, NothingStartsASecondRequestWhileOneIsPending) {
    EnterCredentials("kim", "pw", true);
    Http.Replies = {kSuccessReply};
    Client->WebBrowser1DocumentComplete();  // Timer2 and Timer3 running
    // OnRequest runs for every request; the counter lets only the first run the nested events, so
    // a wrongly started request would be counted, not recurse.
    int nested = 0;
    Http.OnRequest = [&] {
        if (nested++ > 0) {
            return;
        }
        EXPECT_TRUE(Client->RequestPending());
        Client->Timer2->SetEnabled(true);  // e.g. the settings page's OK during the request
        EXPECT_TRUE(Fake(Client->Timer2).Fire());
        EXPECT_FALSE(Client->Timer2->Enabled());  // the tick is dropped, the watchdog waits
        Client->btnLoginClick();
        EXPECT_TRUE(Fake(Client->Timer3).Fire());
        EXPECT_TRUE(Client->Timer3->Enabled());  // the version check comes one period later
    };
    // Still one request and no download: neither the nested button press nor the Timer3 tick
    // reached the server.
    Client->btnLoginClick();
    EXPECT_EQ(Http.Requests.size(), 1u);
    EXPECT_TRUE(Http.Downloads.empty());
    EXPECT_FALSE(Client->RequestPending());
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_TRUE(Client->Timer2->Enabled());  // restarted by the sign-in action that ran
    EXPECT_NE(std::find(Log.begin(), Log.end(),
                        "A request to the server is still pending: sign-in action ignored"),
              Log.end());

    // With nothing pending, the deferred version check runs on the next Timer3 tick and downloads
    // once.
    Http.OnRequest = nullptr;
    ASSERT_TRUE(Fake(Client->Timer3).Fire());
    EXPECT_EQ(Http.Downloads.size(), 1u);
}

// The reverse case: a sign-in action arriving while CheckVersion's download is in flight sends no
// login request.
TEST_F(LoginSession, NoSignInWhileTheVersionCheckWaitsForItsServer) {
    EnterCredentials("kim", "pw", true);
    Http.Replies = {kSuccessReply};
    Http.OnRequest = [&] { Client->btnLoginClick(); };
    Client->CheckVersion();
    EXPECT_EQ(Http.Downloads.size(), 1u);
    EXPECT_TRUE(Http.Requests.empty());
    EXPECT_FALSE(Client->RequestPending());
    EXPECT_TRUE(Client->Timer2->Enabled());  // the check restarts the watchdog as before
}

// A bind failure after the server accepted the pair: ServerLogin still returns true, so no failure
// box appears, and the status line carries the receiver's error with a fixed suffix.
TEST_F(LoginSession, PortInUseAfterSuccessStillCountsAsSignedIn) {
    Receiver.ActivateError = "Could not bind socket. Address and port are already in use.";
    EnterCredentials("kim", "pw", true);
    Http.Replies = {kSuccessReply};
    Client->btnLoginClick();
    EXPECT_TRUE(Dialogs.Informations.empty());  // the result stayed true
    EXPECT_EQ(LastStatus(), Status("Could not bind socket. Address and port are already in use. "
                                   "-- 관리자에게 문의하세요."));
    EXPECT_EQ(Tray.State, "on");
    // The tray says on though nothing listens, and the pair is not remembered as failed, which is
    // why the next tick tries again.
    EXPECT_FALSE(Receiver.Listening);
    EXPECT_TRUE(Client->FailedLogin.LoginId.empty());
    // The watchdog signs in again at its next tick and fails the same way.
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_EQ(Http.Requests.size(), 2u);
}

// A port that does not parse is handled like a bind failure: sign-in still succeeds, the
// conversion error becomes the status line, and the receiver keeps port 9220 without starting.
TEST_F(LoginSession, PortThatIsNotANumberFailsAfterSuccess) {
    EnterCredentials("kim", "pw", false);
    Client->edPort = "12ab";
    Http.Replies = {kSuccessReply};
    EXPECT_TRUE(Client->ServerLogin(false));
    EXPECT_EQ(LastStatus(),
              Status("'12ab' is not a valid integer value -- 관리자에게 문의하세요."));
    EXPECT_FALSE(Receiver.Listening);
    EXPECT_EQ(Receiver.Port, 9220);
}

// After the page loads, the first automatic attempt waits for the version check: Timer3 fires,
// ends without a version and restarts Timer2 for a full period, and only the next Timer2 tick
// sends the request.
TEST_F(LoginSession, WatchdogSignsInAfterPageLoadAndVersionCheck) {
    EnterCredentials("kim", "pw", true);
    Http.Replies = {kSuccessReply};
    Client->WebBrowser1DocumentComplete();
    EXPECT_EQ(LastStatus(), Status("잠시 후 자동으로 로그인 시도를 합니다."));
    EXPECT_TRUE(Client->Timer1->Enabled());
    EXPECT_TRUE(Client->Timer3->Enabled());
    const int periodsBefore = Fake(Client->Timer2).Starts;

    ASSERT_TRUE(Fake(Client->Timer3).Fire());  // no version published: the check ends quietly
    EXPECT_FALSE(Client->Timer3->Enabled());
    EXPECT_EQ(Fake(Client->Timer2).Starts, periodsBefore + 1);  // a fresh 10-second period
    EXPECT_TRUE(Http.Requests.empty());

    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    ASSERT_EQ(Http.Requests.size(), 1u);
    // Unlike ServerLogin(true), the watchdog's attempt sends the stored password.
    EXPECT_NE(Http.Requests[0].find("&password=pw&"), std::string::npos);
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_TRUE(Client->Timer2->Enabled());  // keeps watching the connection
}

// Neither an unchecked automatic switch nor a whitespace-only password lets a tick send a request;
// the status line is cleared and the watchdog keeps running.
TEST_F(LoginSession, NoAutomaticSignInWithoutTheSwitchOrWithEmptyFields) {
    EnterCredentials("kim", "pw", false);
    Client->Timer2->SetEnabled(true);
    Fake(Client->Timer2).Fire();
    EnterCredentials("kim", " ", true);
    Fake(Client->Timer2).Fire();
    EXPECT_TRUE(Http.Requests.empty());
    EXPECT_EQ(LastStatus(), Status(""));
    EXPECT_TRUE(Client->Timer2->Enabled());
}

// A refused pair is remembered in FailedLogin: the first tick sends and records it and shows the
// window with a status line but no box.
TEST_F(LoginSession, SameFailedPairIsNotRetriedUntilTheWatchdogStartsAgain) {
    EnterCredentials("kim", "wrong", true);
    Http.Replies = {kFailReply};
    Window.Visible = false;
    Client->Timer2->SetEnabled(true);

    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_EQ(Http.Requests.size(), 1u);
    EXPECT_EQ(Client->FailedLogin.Password, "wrong");
    EXPECT_EQ(LastStatus(), Status("접속이 실패하였습니다. 접속정보를 확인하세요."));
    EXPECT_TRUE(Window.Visible);
    EXPECT_TRUE(Dialogs.Informations.empty());

    ASSERT_TRUE(Fake(Client->Timer2).Fire());  // recognised: not sent again, watchdog stops
    EXPECT_EQ(Http.Requests.size(), 1u);
    EXPECT_FALSE(Client->Timer2->Enabled());
    EXPECT_FALSE(Client->Timer1->Enabled());

    Client->edPwd = "right";
    Http.Replies = {kSuccessReply};
    // The settings OK restarts the watchdog; with the changed password the next tick sends a new
    // request, and success clears the remembered pair.
    Client->btnOkClick();
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_EQ(Http.Requests.size(), 2u);
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_TRUE(Client->FailedLogin.LoginId.empty());
}

// Logging out sets ManualLogout, which keeps the watchdog from signing back in; only a later
// button press clears it.
TEST_F(LoginSession, SignOutBlocksAutomaticSignInUntilTheNextSignInAction) {
    SignIn();
    Popup.Visible = true;
    Client->mnuLogoutClick();
    EXPECT_TRUE(Client->ManualLogout);
    EXPECT_FALSE(Receiver.Listening);
    EXPECT_TRUE(Tray.LoginEnabled);
    EXPECT_FALSE(Tray.LogoutEnabled);
    EXPECT_EQ(Tray.State, "off");
    EXPECT_FALSE(Popup.Visible);
    EXPECT_TRUE(Client->lblLoginID.empty());
    EXPECT_EQ(Client->Notebook1, TNotebookPage::tbLogin);
    EXPECT_EQ(Page.Scripts.back(), "WS_ShowLoginLayout()");
    EXPECT_TRUE(Window.Visible);
    EXPECT_EQ(Log.back(), "Server가 종료되었습니다.");
    EXPECT_EQ(Client->LoginInfo.SessionKey.get(), "K-123");  // left as it was

    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(Fake(Client->Timer2).Fire());
    }
    EXPECT_EQ(Http.Requests.size(), 1u);

    Client->btnLoginClick();
    EXPECT_FALSE(Client->ManualLogout);
    EXPECT_TRUE(Receiver.Listening);
}

// Each tick without a connection stops the receiver and shows the login page, yet the logout item
// stays enabled and the watchdog keeps running, so the first tick after the connection returns
// signs in again.
TEST_F(LoginSession, LosingAndRegainingTheConnectionWhileSignedIn) {
    SignIn();
    Connectivity.Connected = false;
    for (int tick = 0; tick < 2; ++tick) {
        // Hidden before each tick: unlike an unanswered server, a missing connection brings the
        // window up every time.
        Window.Visible = false;
        ASSERT_TRUE(Fake(Client->Timer2).Fire());
        EXPECT_FALSE(Receiver.Listening);
        EXPECT_EQ(LastStatus(), Status("인터넷 연결을 확인 하세요."));
        EXPECT_EQ(Tray.State, "off");
        EXPECT_TRUE(Tray.LogoutEnabled);
        EXPECT_EQ(Client->Notebook1, TNotebookPage::tbLogin);
        EXPECT_TRUE(Window.Visible);
        EXPECT_TRUE(Client->Timer2->Enabled());
    }
    EXPECT_EQ(Http.Requests.size(), 1u);

    Connectivity.Connected = true;
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_EQ(Http.Requests.size(), 2u);
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_EQ(Tray.State, "on");
}

// Exit stops the receiver and the watchdog but only flags the request; termination happens on a
// Timer2 tick.
TEST_F(LoginSession, ExitStopsTheReceiverAndTheWatchdogEndsTheProgram) {
    SignIn();
    Client->mnuExitClick();
    EXPECT_FALSE(Receiver.Listening);
    EXPECT_FALSE(Client->Timer2->Enabled());
    EXPECT_TRUE(Client->ExitRequested);

    Client->Timer2->SetEnabled(true);  // a tick already under way
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_TRUE(Application.Terminated);
    EXPECT_FALSE(Client->Timer2->Enabled());
}

// The tray's login item shows the login page when signed out, and only an information box when
// already listening.
TEST_F(LoginSession, TrayLoginCommand) {
    Window.Visible = false;
    Client->mnuLoginClick();
    EXPECT_TRUE(Window.Visible);
    EXPECT_EQ(Page.Scripts.back(), "WS_ShowLoginLayout()");
    Receiver.Listening = true;
    Client->mnuLoginClick();
    EXPECT_EQ(Dialogs.Informations, std::vector<std::string>{"이미 로그인 되어 있습니다"});
}

// ShowMsgBox makes the window topmost; each Timer1Timer call flips the alert label's visibility,
// which makes it blink.
TEST_F(LoginSession, MessageBoxBringsTheWindowOnTopAndAlertBlinks) {
    Window.Topmost = false;
    Client->ShowMsgBox("x");
    EXPECT_TRUE(Window.Topmost);
    Client->ShowLoginAlert("abc");
    EXPECT_EQ(Client->lbAlert.Caption, "abc");
    EXPECT_TRUE(Client->lbAlert.Visible);
    Client->Timer1Timer();
    EXPECT_FALSE(Client->lbAlert.Visible);
    Client->Timer1Timer();
    EXPECT_TRUE(Client->lbAlert.Visible);
}

TEST(LoginScript, StatusTextBecomesASafeStringLiteral) {
    struct Case {
        std::string text;
        std::string script;
    };
    const Case cases[] = {
        {"", "WS_ShowLoginMessage('')"},
        {"로그인 ID 또는 비밀번호를 확인하세요",
         "WS_ShowLoginMessage('로그인 ID 또는 비밀번호를 확인하세요')"},
        {"it's \"x\"", R"(WS_ShowLoginMessage('it\'s \"x\"'))"},
        {"a\r\nb\\c", R"(WS_ShowLoginMessage('a\r\nb\\c'))"},
        {"</script><b>", R"(WS_ShowLoginMessage('\x3C/script>\x3Cb>'))"},
        {std::string("t\x01\t") + "\xE2\x80\xA8", R"(WS_ShowLoginMessage('t\x01\x09\u2028'))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowLoginMessageScript(c.text), c.script) << c.text;
    }
}

}  // namespace
}  // namespace nuvik
