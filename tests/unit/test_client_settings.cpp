/*
 * Tests loading and saving of the client's settings file. Cases cover first start without a file,
 * reading every key, partial loads of damaged files and one report per unusable file, and the cut
 * of long values. They also check what a save writes and keeps, a failed save that leaves the old
 * file whole, the autostart entry, and the settings page's control of the watchdog. Each test gets
 * a fresh ClientFixture whose fakes record log lines, dialog boxes, timers, window state and the
 * receiver's port.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "ClientFakes.h"
#include "uEncrypt.h"
#include "uIniFile.h"
#include "uSettings.h"

namespace nuvik {
namespace {

using test::ClientFixture;

class Settings : public ::testing::Test, public ClientFixture {};

TEST_F(Settings, FirstStartWithoutFileKeepsDesignDefaults) {
    // With no settings file, the design defaults are expected to stay, the temporary folder to be
    // made, and no settings file to be written.
    Client->FormCreate();
    EXPECT_EQ(Client->edSvrIP, "127.0.0.1:8080");
    EXPECT_EQ(Client->edPort, "1234");
    EXPECT_EQ(Client->edSec, "5");
    EXPECT_EQ(Client->edEncoding, "EUC-KR");
    EXPECT_EQ(Client->edSoundNm,
              (Paths.ProgramFolder / "resources" / "sounds" / "nuvik-alert.wav").string());
    EXPECT_FALSE(Client->cbAutoLog);
    EXPECT_EQ(Client->LoginInfo.AppVersion, "");
    EXPECT_EQ(Receiver.Port, 9220);  // untouched: no Port was read
    EXPECT_TRUE(std::filesystem::is_directory(Paths.TempFolder));
    EXPECT_FALSE(Tray.LogoutEnabled);
    EXPECT_EQ(Window.Margin, 2);
    EXPECT_EQ(Client->lblIP, Connectivity.Ip);
    EXPECT_FALSE(std::filesystem::exists(Paths.SettingsFile()));
}

// Builds a file with every key the client reads. The password arrives already scrambled, so the
// load must reverse EncryptText with SettingsPasswordKey to give "pw 1" back.
std::string FullFile(const std::string& password) {
    return "[Login]\nLoginID=kim\nPassword=" + password +
           "\n[Start]\nWinstart=1\nAutoLog=1\n[Option]\nSound=1\nSoundName=/s.wav\nAlertTime=9\n"
           "[Server]\nServerIP=srv:81\nPort=4321\nEncoding=UTF-8\n[Application]\nVersion=3.0.1\n";
}

TEST_F(Settings, LoadsEveryKeyAndSetsTheReceiverPort) {
    WriteSettings(FullFile(EncryptText("pw 1", SettingsPasswordKey)));
    Client->LoadSettings();
    EXPECT_EQ(Client->edLoginID, "kim");
    EXPECT_EQ(Client->edPwd, "pw 1");
    EXPECT_EQ(Client->LoginInfo.LoginId, "kim");
    EXPECT_EQ(Client->LoginInfo.Password, "pw 1");
    EXPECT_TRUE(Client->cbWinAuto);
    EXPECT_TRUE(Client->cbAutoLog);
    EXPECT_TRUE(Client->cbSound);
    EXPECT_EQ(Client->edSoundNm, "/s.wav");
    EXPECT_EQ(Client->edSec, "9");
    EXPECT_EQ(Client->edSvrIP, "srv:81");
    EXPECT_EQ(Client->edPort, "4321");
    EXPECT_EQ(Client->edEncoding, "UTF-8");
    EXPECT_EQ(Client->LoginInfo.AppVersion, "3.0.1");
    // The Port text is also expected to reach the receiver as the number 4321.
    EXPECT_EQ(Receiver.Port, 4321);
}

// One damaged-file case: the bytes written and the values the load should leave; name also becomes
// the generated test's name.
struct DamagedFileCase {
    const char* name;
    std::string content;
    std::string loginId;     // expected edLoginID
    bool autoLog;            // expected cbAutoLog
    std::string serverIp;    // expected edSvrIP
    std::string port;        // expected edPort
    std::string appVersion;  // expected LoginInfo.AppVersion
    int receiverPort;        // expected receiver port (9220 = untouched)
};

class DamagedSettingsFile : public ::testing::TestWithParam<DamagedFileCase>,
                            public ClientFixture {};

TEST_P(DamagedSettingsFile, LoadsWhatItCanAndKeepsTheRest) {
    const DamagedFileCase& c = GetParam();
    WriteSettings(c.content);
    Client->LoadSettings();
    EXPECT_EQ(Client->edLoginID, c.loginId);
    EXPECT_EQ(Client->cbAutoLog, c.autoLog);
    EXPECT_EQ(Client->edSvrIP, c.serverIp);
    EXPECT_EQ(Client->edPort, c.port);
    EXPECT_EQ(Client->LoginInfo.AppVersion, c.appVersion);
    EXPECT_EQ(Receiver.Port, c.receiverPort);
}

const std::string kDefaultIp = "127.0.0.1:8080";

// A missing version reads as "3.0.0" and missing texts as empty. NonHexPassword shows the load
// stopping at the password. Port "12ab" and 70000 stay as text but never reach the receiver, while
// "  4321  " is trimmed and applied. For AutoLog, "Y" reads as false and any non-zero number, such
// as -7, as true. The Binary content passes its length, 12, so its zero bytes stay in the string.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSettingsFile,
    ::testing::Values(
        // An existing file without keys gives the "missing key" values, not the design defaults.
        DamagedFileCase{"Empty", "", "", false, "", "", "3.0.0", 9220},
        DamagedFileCase{"Truncated", "[Login]\nLoginID=kim\n[Sta", "kim", false, "", "", "3.0.0",
                        9220},
        DamagedFileCase{"Binary", std::string("\x00\xff\xfe\x01[Login\x80\n\x7f=\x00\x00", 12), "",
                        false, "", "", "3.0.0", 9220},
        // The load stops at the password: every later key keeps its design default.
        DamagedFileCase{"NonHexPassword",
                        "[Login]\nLoginID=kim\nPassword=XYZ!\n[Start]\nAutoLog=1\n"
                        "[Server]\nServerIP=srv\nPort=4321\n[Application]\nVersion=3.0.1\n",
                        "kim", false, kDefaultIp, "1234", "", 9220},
        // Every key is read; only the receiver's port stays as it was.
        DamagedFileCase{"LettersInPort",
                        "[Start]\nAutoLog=1\n[Server]\nServerIP=srv\nPort=12ab\n"
                        "[Application]\nVersion=3.0.1\n",
                        "", true, "srv", "12ab", "3.0.1", 9220},
        DamagedFileCase{"PortOutOfRange", "[Server]\nPort=70000\n", "", false, "", "70000", "3.0.0",
                        9220},
        DamagedFileCase{"PortWithBlanks", "[Server]\nPort=  4321  \n", "", false, "", "4321",
                        "3.0.0", 4321},
        DamagedFileCase{"BooleanNotANumber", "[Start]\nAutoLog=Y\n", "", false, "", "", "3.0.0",
                        9220},
        DamagedFileCase{"BooleanAnyNonZero", "[Start]\nAutoLog=-7\n", "", true, "", "", "3.0.0",
                        9220}),
    [](const auto& param) { return std::string(param.param.name); });

// Runs as an ordinary user while it lives, when the test runs as root (for whom no file is
// unreadable). Active() is false when that is not possible.
class AsOrdinaryUser {
public:
    // Only a root process switches its effective user to kNobody, and Active() reports whether
    // that worked. A process that is not root keeps m_possible true, since it already runs as an
    // ordinary user.
    AsOrdinaryUser() {
        if (::geteuid() == 0) {
            m_switched = ::seteuid(kNobody) == 0;
            m_possible = m_switched;
        }
    }
    ~AsOrdinaryUser() {
        // Returns to root only if the constructor switched away, so a failed or skipped switch
        // changes nothing here.
        if (m_switched) {
            (void)::seteuid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    bool Active() const { return m_possible; }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_switched = false;
    bool m_possible = true;
};

// make creates the unusable file at the settings path before the load; asUser matters where root
// could still read it.
struct UnusableFileCase {
    const char* name;
    std::function<void(const std::filesystem::path& file)> make;
    std::string reason;  // in the log line
    bool readInPart;     // a damaged file: what could be read is used, and a save replaces it
    bool asUser;         // load and save as an ordinary user
};

class UnusableSettingsFile : public ::testing::TestWithParam<UnusableFileCase>,
                             public ClientFixture {};

const std::string kWholeFile = "[Login]\nLoginID=kim\n[Server]\nServerIP=srv:81\n";

TEST_P(UnusableSettingsFile, OneLogLineOneBoxWithThePathAndNoSilentSave) {
    const UnusableFileCase& c = GetParam();
    const std::filesystem::path file = Paths.SettingsFile();
    const std::string path = file.string();
    c.make(file);
    // Held in an optional so the switch exists only for asUser cases, and can end with reset
    // before the results are read back.
    std::optional<AsOrdinaryUser> user;
    if (c.asUser) {
        user.emplace();
        if (!user->Active()) {
            GTEST_SKIP() << "cannot act as an ordinary user";
        }
    }

    Client->LoadSettings();
    // Two loads must give two equal log lines but only one information box.
    Client->LoadSettings();  // told once only
    ASSERT_EQ(Log.size(), 2u);
    EXPECT_EQ(Log[0], Log[1]);
    EXPECT_NE(Log[0].find(path), std::string::npos) << Log[0];
    EXPECT_NE(Log[0].find("(" + c.reason + ")"), std::string::npos) << Log[0];
    EXPECT_EQ(Dialogs.Informations,
              std::vector<std::string>{
                  (c.readInPart ? kTextSettingsDamaged : kTextSettingsUnreadable) + path});
    EXPECT_FALSE(Window.Topmost);
    // A damaged file is read up to its damage: LoginID is taken and the cut-off ServerIP reads as
    // a missing key. An unreadable file leaves the design default server address.
    EXPECT_EQ(Client->edLoginID, c.readInPart ? "kim" : "");
    EXPECT_EQ(Client->edSvrIP, c.readInPart ? "" : kDefaultServerAddress);

    Log.clear();
    Dialogs.Informations.clear();
    Client->edLoginID = "lee";
    Client->SaveSettings();
    // Saving twice checks that a refused save is logged each time while its box is shown once.
    Client->SaveSettings();
    // Ends the ordinary-user switch so the checks below can read the files.
    user.reset();
    if (c.readInPart) {
        // Rewritten without the damaged lines; the old bytes kept beside it.
        const std::string text = ReadSettings();
        EXPECT_EQ(TIniFile::DamageOf(text), "") << text;
        EXPECT_EQ(TIniFile(text).Value("Login", "LoginID"), "lee");
        // The damaged bytes are expected beside the file, under the same name plus ".damaged",
        // still showing the same damage.
        std::filesystem::path copy = file;
        copy += ".damaged";
        std::ifstream kept(copy, std::ios::binary);
        const std::string keptText((std::istreambuf_iterator<char>(kept)), {});
        EXPECT_EQ(TIniFile::DamageOf(keptText), c.reason);
        EXPECT_TRUE(Dialogs.Informations.empty());
        // A second fixture loads a copy of the rewritten file, proving it now loads cleanly and
        // shows no box.
        ClientFixture reread;
        std::filesystem::copy_file(file, reread.Paths.SettingsFile());
        reread.Client->LoadSettings();
        EXPECT_EQ(reread.Client->edLoginID, "lee");
        EXPECT_TRUE(reread.Dialogs.Informations.empty());
    } else {
        ASSERT_EQ(Log.size(), 2u);  // each refused save is logged, the box comes once
        EXPECT_EQ(Log[0].rfind(std::string(kLogSettingsNotSaved) + "Unable to read " + path, 0), 0u)
            << Log[0];
        EXPECT_EQ(Dialogs.Informations, std::vector<std::string>{kTextSettingsNotSaved + path});
        EXPECT_FALSE(Window.Topmost);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableSettingsFile,
    ::testing::Values(
        UnusableFileCase{"Truncated",
                         [](const std::filesystem::path& file) {
                             std::ofstream(file, std::ios::binary) << "[Login]\nLoginID=kim\n[Ser";
                         },
                         "cut off inside its last line", true, false},
        UnusableFileCase{"Binary",
                         [](const std::filesystem::path& file) {
                             std::ofstream(file, std::ios::binary) << "[Login]\nLoginID=kim\n"
                                                                   << std::string(64, '\0');
                         },
                         "binary data in it", true, false},
        UnusableFileCase{"OverTheSizeLimit",
                         [](const std::filesystem::path& file) {
                             std::ofstream(file, std::ios::binary) << kWholeFile;
                             // Grows the file with zero bytes to one past TIniFile::kMaxFileBytes;
                             // the expected reason names that limit in bytes.
                             std::filesystem::resize_file(file, TIniFile::kMaxFileBytes + 1);
                         },
                         "larger than 16777216 bytes", false, false},
        UnusableFileCase{
            "AFolderInItsPlace",
            [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
            "a folder is in its place", false, false},
        UnusableFileCase{"NoPermission",
                         [](const std::filesystem::path& file) {
                             std::ofstream(file, std::ios::binary) << kWholeFile;
                             // With no permission bits, only a non-root user is refused, hence
                             // asUser for this case.
                             std::filesystem::permissions(file, std::filesystem::perms::none);
                         },
                         "Permission denied", false, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Settings, ValuesAreCutAt2047BytesWithoutSplittingACharacter) {
    const std::string ascii(3000, 'a');
    std::string korean;
    // Each "가" is three UTF-8 bytes, so the loop stops at 3000 bytes. A cut at 2047 bytes would
    // split the 683rd character, since 682 × 3 = 2046, so the value keeps 2046 bytes.
    while (korean.size() < 3000) {
        korean += "가";  // three bytes each
    }
    WriteSettings("[Login]\nLoginID=" + ascii + "\n[Option]\nSoundName=" + korean + "\n");
    Client->LoadSettings();
    EXPECT_EQ(Client->edLoginID, std::string(2047, 'a'));
    EXPECT_EQ(Client->edSoundNm.size(), 2046u);  // 682 whole characters
    EXPECT_EQ(Client->edSoundNm.substr(0, 3), "가");
}

TEST_F(Settings, SaveWritesBooleansAsDigitsAndOnlyTheScrambledPassword) {
    Client->edLoginID = "kim";
    Client->edPwd = "secret";
    Client->cbAutoLog = true;
    Client->SaveSettings();
    // Parses the saved text back with TIniFile to check the stored form of each value.
    const TIniFile ini(ReadSettings());
    EXPECT_EQ(ini.Value("Start", "AutoLog"), "1");
    EXPECT_EQ(ini.Value("Start", "Winstart"), "0");
    EXPECT_EQ(ini.Value("Login", "Password"), EncryptText("secret", SettingsPasswordKey));
    // The plain password must appear nowhere in the file text.
    EXPECT_EQ(ReadSettings().find("secret"), std::string::npos);
    EXPECT_FALSE(ini.Value("Application", "Version"));  // read only, never written
    EXPECT_EQ(Client->LoginInfo.LoginId, "kim");
    EXPECT_EQ(Client->LoginInfo.Password, "secret");

    // And it reads back the same.
    ClientFixture reread;
    // A second fixture loads the saved file, proving the scrambled password and the digit booleans
    // read back as entered.
    std::filesystem::copy_file(Paths.SettingsFile(), reread.Paths.SettingsFile());
    reread.Client->LoadSettings();
    EXPECT_EQ(reread.Client->edPwd, "secret");
    EXPECT_TRUE(reread.Client->cbAutoLog);
}

TEST_F(Settings, SaveKeepsOtherProgramsSectionsCommentsAndTheVersion) {
    // A comment line, a version and another program's section are written first; each must survive
    // a save unchanged.
    WriteSettings("; keep me\n[Application]\nVersion=3.0.7\n[Other]\nfoo=bar\n");
    Client->SaveSettings();
    const std::string text = ReadSettings();
    EXPECT_NE(text.find("; keep me\n"), std::string::npos);
    EXPECT_NE(text.find("[Other]\nfoo=bar\n"), std::string::npos);
    EXPECT_EQ(TIniFile(text).Value("Application", "Version"), "3.0.7");
}

// A file size limit makes the write fail part-way, for any user.
class FileSizeLimit {
public:
    // Lowers the soft file-size limit and ignores SIGXFSZ, so a write past the limit fails with an
    // error instead of ending the process. The destructor puts back both the limit and the old
    // handler.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes; the hard limit stays as saved, so the destructor can raise
        // the soft one back.
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

TEST_F(Settings, FailedSaveLeavesThePreviousFileWhole) {
    WriteSettings("[Login]\nLoginID=old\n");
    Client->edLoginID = "new";
    {
        // 32 bytes is too small for the full settings text, so the write stops part-way; the limit
        // ends with this block, before the checks.
        FileSizeLimit limit(32);
        Client->SaveSettings();
    }
    EXPECT_EQ(ReadSettings(), "[Login]\nLoginID=old\n");
    EXPECT_FALSE(Window.Topmost);
    EXPECT_EQ(Dialogs.Informations,
              std::vector<std::string>{kTextSettingsNotSaved + Paths.SettingsFile().string()});
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].rfind(std::string(kLogSettingsNotSaved) + "Unable to write to " +
                               Paths.SettingsFile().string() + " (",
                           0),
              0u)
        << Log[0];
    // Counts the settings folder's entries; exactly one means the settings file alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Paths.SettingsFolder),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left behind
}

TEST_F(Settings, StartWithDesktopEntryFollowsTheCheckBox) {
    Client->cbWinAuto = true;
    Client->SaveSettings();
    // A checked box and a save are expected to point the entry at the program named nuvik in the
    // program folder; an unchecked one removes it.
    EXPECT_EQ(Autostart.Entry, Paths.ProgramFolder / "nuvik");
    Client->cbWinAuto = false;
    Client->SaveSettings();
    EXPECT_FALSE(Autostart.Entry);
    Client->SaveSettings();  // twice unchecked is harmless
    EXPECT_FALSE(Autostart.Entry);
}

TEST_F(Settings, AutostartFailureIsSkippedAndTheSaveGoesOn) {
    // The fake autostart fails on request; the save must still write the edited port to the file.
    Autostart.Fail = true;
    Client->cbWinAuto = true;
    Client->edPort = "5555";
    Client->SaveSettings();
    EXPECT_EQ(TIniFile(ReadSettings()).Value("Server", "Port"), "5555");
    EXPECT_FALSE(Window.Topmost);
}

TEST_F(Settings, SettingsPageStopsTheWatchdogAndOkOrCancelRestartIt) {
    // Opening the settings page stops the watchdog. Cancel returns to the sign-in page and
    // restarts Timer1 and Timer2 without writing the file, yet keeps the edited port in its field.
    Client->btnSettingClick();
    EXPECT_EQ(Client->Notebook1, TNotebookPage::tbSetting);
    EXPECT_FALSE(Client->Timer2->Enabled());

    Client->edPort = "5555";
    Client->btnCancelClick();
    EXPECT_EQ(Client->Notebook1, TNotebookPage::tbLogin);
    EXPECT_TRUE(Client->Timer1->Enabled());
    EXPECT_TRUE(Client->Timer2->Enabled());
    EXPECT_FALSE(std::filesystem::exists(Paths.SettingsFile()));
    EXPECT_EQ(Client->edPort, "5555");  // the next sign-in uses it

    // While the receiver listens, OK is expected to show the list page, restart the watchdog and
    // save the edited port.
    Receiver.Listening = true;
    Client->btnSettingClick();
    Client->btnOkClick();
    EXPECT_EQ(Client->Notebook1, TNotebookPage::tbList);
    EXPECT_TRUE(Client->Timer2->Enabled());
    EXPECT_EQ(TIniFile(ReadSettings()).Value("Server", "Port"), "5555");
}

TEST_F(Settings, SoundFileChooserAndTryOut) {
    // The chooser offers only wav files. A chosen file replaces edSoundNm, a cancelled choice
    // leaves it as it was, and try-out plays the current file.
    Dialogs.ChosenFile = "/home/u/ding.wav";
    Client->btnSearchClick();
    EXPECT_EQ(Dialogs.Filters, std::vector<std::string>{"wav|*.wav"});
    EXPECT_FALSE(Window.Topmost);
    EXPECT_EQ(Client->edSoundNm, "/home/u/ding.wav");

    Dialogs.ChosenFile.reset();
    Client->btnSearchClick();
    EXPECT_EQ(Client->edSoundNm, "/home/u/ding.wav");

    Client->btnPlayClick();
    EXPECT_EQ(Sound.Played, std::vector<std::string>{"/home/u/ding.wav"});
}

}  // namespace
}  // namespace nuvik
