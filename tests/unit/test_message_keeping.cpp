// The controller with message keeping: written in the hand-over before the popup, loaded at the
// next run's sign-in, deleted with the list, nothing written when off, faults told once and
// never in the way of a message.
#include <gtest/gtest.h>

#include "ClientFakes.h"
#include "uMessageKeeping.h"
#include "uPageOptions.h"
#include "uSettings.h"
#include "uWebExternalMain.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;
using test::Fake;
using test::kSuccessReply;

// Decoding real JSON text means SessionId and the kept text both hold the key K-123 that later
// checks look for.
TJsonMsg Pushed(const std::string& id, const std::string& title) {
    TJsonMsg msg;
    DecodeJsonMsg(R"({"sessionId":"K-123","id":")" + id + R"(","type":"MSG01","title":")" + title +
                      R"(","url":"http://x.example/","contents":"c"})",
                  msg);
    return msg;
}

class KeepingTest : public test::ClientFixture, public ::testing::Test {
protected:
    // The settings file of a user who keeps messages, then the program's start.
    void StartKeeping(const std::string& keep = "1") {
        // The settings give ServerIP and Port; StoredCount finds the kept messages under the
        // account key {"nuvik.example", login}.
        WriteSettings(
            "[Login]\nLoginID=alice\n[Server]\nServerIP=nuvik.example\nPort=4321\n"
            "[Option]\nKeepMessages=" +
            keep + "\n");
        Client->FormCreate();
    }
    // A new run of the program on the same folders.
    void Restart() {
        // A new controller built on the same fakes and paths, so only what is on disk carries over
        // from the previous run.
        Client = std::make_unique<TfrmClient>(TClientPlatform{
            Timers, Dialogs, Page, Tray, Window, Popup, Sound, Autostart, Connectivity, Http,
            Launcher, Application, Receiver, Browser, Forms, Paths, Paths.ProgramFolder / "nuvik",
            [this](std::string_view line) { Log.emplace_back(line); }});
        // Reset so that SignIn's check proves this run signed in, not the previous one.
        Receiver.Listening = false;
        Page.Scripts.clear();
        Client->FormCreate();
    }
    void SignIn(const std::string& id = "alice") {
        Client->edLoginID = id;
        Client->edPwd = "pw";
        // One successful reply is queued for the sign-in request.
        Http.Replies = {kSuccessReply};
        Client->btnLoginClick();
        ASSERT_TRUE(Receiver.Listening);
    }
    std::int64_t StoredCount(const std::string& id = "alice") {
        // Opens the file through its own TMessageHistory, so the count reflects what is on disk.
        return TMessageHistory(Paths.HistoryFile()).Count({"nuvik.example", id});
    }
    std::vector<std::string> ListTitles() const {
        std::vector<std::string> titles;
        for (const TMessageItem& item : Client->MessageList.Snapshot()) {
            titles.push_back(item.Title);
        }
        return titles;
    }
    bool LogHas(const std::string& prefix) const {
        for (const std::string& line : Log) {
            // Matches by prefix because log lines may carry details after the fixed text.
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(KeepingTest, OffByDefaultWritesNothingUntilTurnedOn) {
    StartKeeping("0");
    EXPECT_FALSE(Client->KeepingMessages());
    SignIn();
    Client->MessageAccepted(Pushed("1", "t"));
    EXPECT_EQ(Client->MessageList.Count(), 1);
    // Not even the data folder is created while keeping is off.
    EXPECT_FALSE(fs::exists(Paths.DataFolder));
    EXPECT_EQ(GetPageOption(*Client, kOptionKeepMessages), kUncheckedText);
    EXPECT_EQ(GetPageOption(*Client, kOptionKeepDays), "30");

    // Turned on while signed in: the next message is kept, and the settings file says so.
    SetPageOption(*Client, kOptionKeepMessages, "-1");
    SetPageOption(*Client, kOptionKeepDays, "7");
    Client->btnOkClick();
    // Turning keeping on asks no question; only turning it off does.
    EXPECT_TRUE(Dialogs.Questions.empty());
    Client->MessageAccepted(Pushed("2", "kept"));
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_NE(ReadSettings().find("KeepMessages=1"), std::string::npos);
    EXPECT_NE(ReadSettings().find("KeepDays=7"), std::string::npos);
}

TEST_F(KeepingTest, AcceptedMessagesAreKeptBeforeThePopupAndComeBackAtTheNextSignIn) {
    StartKeeping();
    SignIn();
    Client->MessageAccepted(Pushed("1", "첫째"));
    EXPECT_EQ(StoredCount(), 1);  // on disk while the popup is still a second away
    EXPECT_EQ(Popup.Shows, 0);
    Client->MessageAccepted(Pushed("2", "둘째"));
    EXPECT_EQ(StoredCount(), 2);

    Restart();
    // The new run loads nothing until sign-in, since the kept list is tied to an account.
    EXPECT_EQ(Client->MessageList.Count(), 0);
    SignIn();
    EXPECT_EQ(ListTitles(), (std::vector<std::string>{"첫째", "둘째"}));
    std::string scripts;
    for (const std::string& script : Page.Scripts) {
        scripts += script;
    }
    // The kept message is replayed to the page through WS_AddMessage, and without the session key.
    EXPECT_NE(scripts.find("WS_AddMessage({\"id\":\"2\""), std::string::npos) << scripts;
    EXPECT_EQ(scripts.find("K-123"), std::string::npos);

    // A delete from the page deletes from the file too.
    TWebExternalMain external(*Client);
    external.Invoke("DelMessage", {"1"}, TFormId::frmClient);
    EXPECT_EQ(ListTitles(), std::vector<std::string>{"둘째"});
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(KeepingTest, PageDeleteByANumberIdAlsoDeletesFromTheFile) {
    StartKeeping();
    SignIn();
    TJsonMsg numbered;
    DecodeJsonMsg(
        R"({"sessionId":"K-123","id":15.5,"type":"MSG01","title":"n","url":"","contents":"c"})",
        numbered);
    // This message's id is the number 15.5, not a string.
    Client->MessageAccepted(numbered);
    Client->MessageAccepted(Pushed("2", "other"));
    ASSERT_EQ(StoredCount(), 2);

    // The page holds the number as received, not the stored two-decimal text.
    TWebExternalMain external(*Client);
    external.Invoke("DelMessage", {"15.5"}, TFormId::frmClient);
    EXPECT_EQ(ListTitles(), std::vector<std::string>{"other"});
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(KeepingTest, AnotherUserSignsInToOnlyTheirOwnMessages) {
    StartKeeping();
    SignIn("alice");
    Client->MessageAccepted(Pushed("1", "for alice"));
    Client->mnuLogoutClick();
    SignIn("bob");
    // Signing in as another user empties the list rather than showing Alice's messages.
    EXPECT_TRUE(ListTitles().empty());
    Client->MessageAccepted(Pushed("2", "for bob"));
    EXPECT_EQ(StoredCount("alice"), 1);
    EXPECT_EQ(StoredCount("bob"), 1);
    // Signing in again as the same user keeps the list it has.
    Client->mnuLogoutClick();
    SignIn("bob");
    EXPECT_EQ(ListTitles(), std::vector<std::string>{"for bob"});
}

TEST_F(KeepingTest, TurningItOffAsksWhetherToDeleteWhatIsKept) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "delete" : "keep");
        Restart();
        // Restart first gives each pass a fresh controller; "before" is read because the first
        // pass may leave messages kept in the file.
        StartKeeping();
        SignIn();
        Client->MessageAccepted(Pushed("1", "t"));
        const std::int64_t before = StoredCount();
        const fs::path aside = Paths.DataFolder / "messages.db.corrupt-20260101-000000";
        std::ofstream(aside) << "old damaged file";
        Dialogs.Questions.clear();
        Dialogs.AnswerOk = answer;

        // "0" turns keeping off.
        SetPageOption(*Client, kOptionKeepMessages, "0");
        Client->btnOkClick();
        ASSERT_EQ(Dialogs.Questions.size(), 1u);
        EXPECT_EQ(Dialogs.Questions[0].first, kTextAskDeleteKept);
        EXPECT_EQ(StoredCount(), answer ? 0 : before);
        EXPECT_EQ(fs::exists(aside), !answer);  // a damaged file moved aside holds messages too
        EXPECT_NE(ReadSettings().find("KeepMessages=0"), std::string::npos);

        // Off: nothing more is written, and saving again asks nothing.
        Client->MessageAccepted(Pushed("2", "not kept"));
        EXPECT_EQ(StoredCount(), answer ? 0 : before);
        Client->btnOkClick();
        // Still one question, so saving while already off asks nothing.
        EXPECT_EQ(Dialogs.Questions.size(), 1u);
    }
}

TEST_F(KeepingTest, UnusableFileNeverStopsAMessageAndIsToldOnce) {
    StartKeeping();
    fs::create_directories(Paths.ProgramFolder);
    // A plain file where the data folder belongs makes the kept-message file impossible to open.
    std::ofstream(Paths.DataFolder) << "a file where the folder should be";
    SignIn();
    Dialogs.Informations.clear();  // the sign-in has told it already
    EXPECT_TRUE(LogHas(kLogKeepFailed));

    for (int i = 0; i < 3; ++i) {
        Client->MessageAccepted(Pushed(std::to_string(i), "t"));
        // Each Timer5 firing shows the popup, so all three messages reach the user.
        EXPECT_TRUE(Fake(Client->Timer5).Fire());
        Fake(Client->Timer4).Fire();
    }
    EXPECT_EQ(Client->MessageList.Count(), 3);
    EXPECT_EQ(Popup.Shows, 3);
    EXPECT_TRUE(Dialogs.Informations.empty());
}

TEST_F(KeepingTest, FailureDuringAPushIsToldAfterThePopupOnce) {
    StartKeeping();
    SignIn();
    Client->MessageAccepted(Pushed("1", "kept"));
    Dialogs.Informations.clear();
    {
        // Another client holds the file past the wait.
        TSqliteDatabase other =
            TSqliteDatabase::Open(Paths.HistoryFile(), std::chrono::milliseconds(0));
        other.Exec("BEGIN EXCLUSIVE");
        // This Store fails on the lock, yet the message still joins the list.
        Client->MessageAccepted(Pushed("2", "in memory"));
        other.Exec("ROLLBACK");
    }
    EXPECT_EQ(Client->MessageList.Count(), 2);
    EXPECT_TRUE(Dialogs.Informations.empty());  // not while the message is on its way
    EXPECT_TRUE(LogHas(kLogKeepFailed));
    // The failure notice comes only after the popup is shown.
    EXPECT_TRUE(Fake(Client->Timer5).Fire());
    EXPECT_EQ(Popup.Shows, 1);
    EXPECT_EQ(Dialogs.Informations, std::vector<std::string>{kTextKeepFailed});

    // This later message is not written even though the lock is gone, and no second notice
    // appears; the count of 1 is the first message alone.
    Client->MessageAccepted(Pushed("3", "in memory too"));
    EXPECT_TRUE(Fake(Client->Timer5).Fire());
    EXPECT_EQ(Dialogs.Informations.size(), 1u);
    EXPECT_EQ(Client->MessageList.Count(), 3);
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(KeepingTest, DamagedFileIsMovedAsideAtSignInAndToldOnce) {
    StartKeeping();
    fs::create_directories(Paths.DataFolder);
    // 4096 'z' bytes are not a database, so sign-in finds the file damaged.
    std::ofstream(Paths.HistoryFile(), std::ios::binary) << std::string(4096, 'z');
    SignIn();
    ASSERT_EQ(Dialogs.Informations.size(), 1u);
    EXPECT_EQ(Dialogs.Informations[0], kTextKeptFileMoved);
    EXPECT_TRUE(LogHas(kLogKeptFileMoved));
    Client->MessageAccepted(Pushed("1", "t"));
    EXPECT_EQ(StoredCount(), 1);
}

TEST(KeepDays, TextToDays) {
    const std::pair<const char*, int> cases[] = {
        {"7", 7}, {" 90 ", 90}, {"", 30}, {"0", 30}, {"-3", 30}, {"x", 30}, {"99999999", 30},
    };
    for (const auto& [text, days] : cases) {
        EXPECT_EQ(KeepDaysFromText(text), days) << text;
    }
}

}  // namespace
}  // namespace nuvik
