/*
 * Tests the client's version check through the fakes of ClientFixture, which record downloads,
 * dialogs, page scripts, launches, timers and log lines. CheckVersion downloads lastVersion.txt
 * from the server address and compares the trimmed published text with LoginInfo.AppVersion. When
 * they differ and an updater is present, it asks the user. OK launches UpdateNuvik and leaves the
 * timers off; Cancel clears the waiting text and leaves Timer2 enabled. A read-only program folder
 * counts as having no updater, and the log then notes once that updates come from the package
 * manager.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ClientFakes.h"
#include "uLoginSession.h"
#include "uVersionCheck.h"

namespace nuvik {
namespace {

using test::Fake;

// Sets the server address and creates the updater, so an update can be offered from the start.
class VersionCheck : public ::testing::Test, public test::ClientFixture {
protected:
    VersionCheck() {
        Client->edSvrIP = "srv:8080";
        CreateUpdater();
    }
};

struct VersionCase {
    const char* name;
    std::optional<std::string> currentVersion;  // nothing: no settings file was ever read
    std::optional<std::string> versionFile;     // nothing: the download fails
    bool updaterPresent;
    // Whether exactly one question dialog is expected.
    bool asked;
};

// Unlike VersionCheck, this fixture creates no updater up front, so updaterPresent alone decides
// whether CreateUpdater runs.
class VersionQuestion : public ::testing::TestWithParam<VersionCase>, public test::ClientFixture {};

TEST_P(VersionQuestion, AsksOnlyForADifferentPublishedVersion) {
    const VersionCase& c = GetParam();
    Client->LoginInfo.AppVersion = c.currentVersion.value_or("");
    Http.VersionFile = c.versionFile;
    if (c.updaterPresent) {
        CreateUpdater();
    }
    // Every case answers Cancel, so none may reach the launcher.
    Dialogs.AnswerOk = false;
    Client->CheckVersion();
    EXPECT_EQ(Dialogs.Questions.size(), c.asked ? 1u : 0u);
    // Whatever happened, the check ends by clearing its text and resuming the watchdog.
    EXPECT_EQ(Page.Scripts.back(), "WS_ShowLoginMessage('')");
    EXPECT_TRUE(Client->Timer2->Enabled());
    EXPECT_TRUE(Launcher.Launches.empty());
}

// Trimming makes "3.0.0\r\n" equal to "3.0.0". Any difference asks, even an older version or only
// letter case ("3.0.0-a" against "3.0.0-A"). A missing updater, a failed download, an empty or
// blank file, and a 1 MiB file of nines all end without a question. Each case is named by its name
// field.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionQuestion,
    ::testing::Values(VersionCase{"NoSettingsFile", std::nullopt, "3.0.1", true, true},
                      VersionCase{"SameWithLineBreak", "3.0.0", "3.0.0\r\n", true, false},
                      VersionCase{"OlderCountsAsDifferent", "3.0.0", "2.9.9", true, true},
                      VersionCase{"LetterCaseCounts", "3.0.0-a", "3.0.0-A", true, true},
                      VersionCase{"UpdaterMissing", "3.0.0", "3.0.1", false, false},
                      VersionCase{"DownloadFails", "3.0.0", std::nullopt, true, false},
                      VersionCase{"EmptyFile", "3.0.0", "", true, false},
                      VersionCase{"OnlyBlanks", "", " \r\n\t\n", true, false},
                      VersionCase{"Huge", "3.0.0", std::string(1 << 20, '9'), true, false}),
    [](const auto& param) { return std::string(param.param.name); });

// Before the download finishes, the waiting text is the first script and the message loop has been
// pumped once. The list page switches to the login page, and the question uses the texts below.
TEST_F(VersionCheck, ShowsTheWaitingTextAtOnceAndAsksWithTheRightTexts) {
    Http.VersionFile = "3.0.1\n";
    Dialogs.AnswerOk = false;
    Client->Timer2->SetEnabled(true);
    Client->Notebook1 = TNotebookPage::tbList;
    Client->CheckVersion();
    EXPECT_EQ(Http.Downloads, std::vector<std::string>{"http://srv:8080/nuvik/lastVersion.txt"});
    EXPECT_EQ(Page.Scripts.front(),
              ShowLoginMessageScript("버젼 체크중입니다. 잠시만 기다려 주세요."));
    EXPECT_EQ(Application.Pumps, 1);
    EXPECT_EQ(Client->Notebook1, TNotebookPage::tbLogin);
    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Dialogs.Questions[0].first,
              "현재 최신버전을 사용하고 있지 않습니다.\r최신버전으로 업데이트 합니다.");
    EXPECT_EQ(Dialogs.Questions[0].second, "업데이트 확인");
    EXPECT_TRUE(Window.Topmost);  // back in the band after Cancel
}

// Signs in automatically after the page load while the check answers Cancel. Both timers must
// still fire afterwards, and the receiver ends up listening, so the sign-in went through.
TEST_F(VersionCheck, CancelResumesTheWatchdogAndAutomaticSignIn) {
    EnterCredentials("kim", "pw", true);
    Http.VersionFile = "3.0.1";
    Http.Replies = {test::kSuccessReply};
    Dialogs.AnswerOk = false;
    Client->WebBrowser1DocumentComplete();
    ASSERT_TRUE(Fake(Client->Timer3).Fire());
    ASSERT_TRUE(Fake(Client->Timer2).Fire());
    EXPECT_TRUE(Receiver.Listening);
}

// No answer is set here, and the single launch expected below shows the question was accepted.
TEST_F(VersionCheck, OkHandsOverToTheUpdaterAndStaysIdle) {
    Receiver.Listening = true;
    Http.VersionFile = "3.0.1\n";
    Client->Timer2->SetEnabled(true);
    Client->CheckVersion();
    EXPECT_FALSE(Receiver.Listening);
    ASSERT_EQ(Launcher.Launches.size(), 1u);
    const TProcessLaunch& launch = Launcher.Launches[0];
    EXPECT_EQ(launch.Program, Paths.ProgramFolder / "UpdateNuvik");
    EXPECT_EQ(launch.Arguments,
              (std::vector<std::string>{"3.0.1", "http://srv:8080/nuvik/update/3.0.1/nuvik.zip"}));
    EXPECT_EQ(launch.CommandLineText,
              " \"3.0.1\"  \"http://srv:8080/nuvik/update/3.0.1/nuvik.zip\" ");
    // While the updater runs, both timers stay off and the receiver stops. The waiting text is
    // left on the page, and the window leaves the topmost band.
    EXPECT_FALSE(Client->Timer1->Enabled());
    EXPECT_FALSE(Client->Timer2->Enabled());
    EXPECT_EQ(Page.Scripts.back(),
              ShowLoginMessageScript("버젼 체크중입니다. 잠시만 기다려 주세요."));
    EXPECT_FALSE(Window.Topmost);
}

// A package install: the updater could not write the program folder, so it counts as missing and
// the log says once where updates come from.
TEST_F(VersionCheck, ReadOnlyProgramFolderAsksNothingAndLogsOnce) {
    // BuildClient rebuilds the client with the read-only folder, so the server address and version
    // must be set again afterwards.
    Paths.ProgramFolderReadOnly = true;
    BuildClient();
    Client->edSvrIP = "srv:8080";
    Client->LoginInfo.AppVersion = "3.0.0";
    Receiver.Listening = true;
    Http.VersionFile = "3.0.1\n";
    Client->CheckVersion();
    Client->CheckVersion();  // the next page load checks again
    EXPECT_TRUE(Dialogs.Questions.empty());
    EXPECT_TRUE(Launcher.Launches.empty());
    EXPECT_TRUE(Receiver.Listening);
    EXPECT_TRUE(Client->Timer2->Enabled());
    EXPECT_EQ(Page.Scripts.back(), "WS_ShowLoginMessage('')");
    // Two checks produce exactly one log line, which names the published version.
    EXPECT_EQ(Log, std::vector<std::string>{
                       "Version 3.0.1 is published; this installation is updated through the "
                       "package manager"});
}

// Neither case writes the package note: a writable folder lacking the updater, and a read-only
// folder whose version already matches the published one.
TEST_F(VersionCheck, PackageNoteOnlyForADifferentVersionOfAReadOnlyFolder) {
    Client->LoginInfo.AppVersion = "3.0.0";
    Http.VersionFile = "3.0.1";
    std::filesystem::remove(Paths.ProgramFolder / "UpdateNuvik");
    Client->CheckVersion();  // writable folder without updater: quiet, as before
    Paths.ProgramFolderReadOnly = true;
    BuildClient();
    Client->edSvrIP = "srv:8080";
    Client->LoginInfo.AppVersion = "3.0.1";
    Client->CheckVersion();  // read-only, but current
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(Dialogs.Questions.empty());
}

// Without a connection the download is not attempted and the stale 9.9.9 file is not read as a
// result.
TEST_F(VersionCheck, NoConnectionMeansNoDownloadAndAStaleFileIsNotTrusted) {
    std::filesystem::create_directories(Paths.TempFolder);
    std::ofstream(Paths.TempFolder / "lastVersion.txt") << "9.9.9";
    Connectivity.Connected = false;
    EXPECT_FALSE(Client->DownloadVersionFile());
    EXPECT_TRUE(Http.Downloads.empty());

    Connectivity.Connected = true;  // the old file goes before the download is tried
    Http.VersionFile.reset();
    EXPECT_FALSE(Client->DownloadVersionFile());
    // The failed download leaves no lastVersion.txt behind, so a later read cannot take the old
    // value.
    EXPECT_FALSE(std::filesystem::exists(Paths.TempFolder / "lastVersion.txt"));
}

// Each line is trimmed, empty lines are dropped, and the remaining lines are joined with CRLF. So
// "\t 3.0.1 \r\n\r\n" gives "3.0.1", and "3.0.1\nbeta" gives "3.0.1\r\nbeta". UpdaterArgumentText
// quotes each argument with a space on each side, which puts two spaces between them.
TEST(VersionText, PublishedVersionIsTheTrimmedLinesJoinedWithCrLf) {
    EXPECT_EQ(PublishedVersionFromText("3.0.1"), "3.0.1");
    EXPECT_EQ(PublishedVersionFromText("\t 3.0.1 \r\n\r\n"), "3.0.1");
    EXPECT_EQ(PublishedVersionFromText("3.0.1\nbeta"), "3.0.1\r\nbeta");
    EXPECT_EQ(PublishedVersionFromText("\n3.0.1"), "3.0.1");
    EXPECT_EQ(UpdaterArgumentText("v", "u"), " \"v\"  \"u\" ");
}

}  // namespace
}  // namespace nuvik
