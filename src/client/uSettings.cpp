/*
 * Reads and writes the settings file and carries the client window's settings operations.
 * ReadSettingsFileAt turns the file into one of four states without throwing; LoadSettings copies
 * the keys into the window's fields only for a read or damaged file and then hands the port to the
 * receiver. SaveSettings rereads the file, keeps a copy if it is damaged, overlays every field and
 * writes it back in one step. Handler failures end in LeaveTopmost, and the user is shown each
 * distinct problem text only once.
 */
#include "uSettings.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "uClientMain.h"
#include "uEncrypt.h"
#include "uErrors.h"
#include "uFiles.h"
#include "uIniFile.h"
#include "uText.h"

namespace nuvik {

namespace {

// A byte of the form 10xxxxxx continues a UTF-8 sequence and cannot start a character.
bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::filesystem::path DefaultSoundFile(const std::filesystem::path& resourcesFolder) {
    return resourcesFolder / "sounds" / kDefaultSoundFileName;
}

std::string CutSettingValue(std::string_view value) {
    if (value.size() <= kMaxSettingValueLength) {
        return std::string(value);
    }
    std::size_t length = kMaxSettingValueLength;
    // value[length] is the first byte dropped; while it is a continuation byte the cut would split
    // a character, so it moves back. With a three-byte character at 2046..2048, value[2047] is a
    // continuation, the cut moves to 2046, whose lead byte stops the loop, and 2046 bytes are
    // kept.
    while (length > 0 && IsUtf8Continuation(value[length])) {
        --length;
    }
    return std::string(value.substr(0, length));
}

std::string BoolSettingText(bool value) {
    return value ? "1" : "0";
}

bool ReadBoolSetting(std::string_view value) {
    value = TrimSpacesAndTabs(value);
    // One sign is allowed and then ignored, so "-3" reads as true, like "3".
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        value.remove_prefix(1);
    }
    // Leading zeros are skipped; the first non-zero digit decides true and the first non-digit
    // false, whatever follows: "007" and "1x" are true, while "0x1", "+" and "00" are false.
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return false;
        }
        if (c != '0') {
            return true;
        }
    }
    return false;
}

int ParsePort(std::string_view text) {
    const std::string_view digits = TrimSpacesAndTabs(text);
    int port = 0;
    // from_chars takes no leading '+', so "+80" fails; a '-' is accepted, and "-5" then fails the
    // range check.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The whole trimmed text must be the number: "80a" stops before 'a' and is refused, and
    // "70000" is refused for being above kMaxPort. The message quotes the text untrimmed.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        port < kMinPort || port > kMaxPort) {
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
    return port;
}

TSettingsFileRead ReadSettingsFileAt(const std::filesystem::path& path) {
    TSettingsFileRead file;
    try {
        std::error_code ec;
        // Only a file known not to exist counts as Missing; when exists itself fails, ec is set
        // and the read below is tried, so its failure is reported as Unreadable.
        if (!std::filesystem::exists(path, ec) && !ec) {
            return file;  // Missing
        }
        // The read is bounded by TIniFile::kMaxFileBytes; a file that cannot be read comes back
        // without Text.
        TFileRead read = ReadWholeFile(path, TIniFile::kMaxFileBytes);
        if (!read.Text) {
            file.State = TSettingsFileRead::TState::Unreadable;
            file.Problem = "Unable to read " + path.string() + " (" + read.Failure + ")";
            return file;
        }
        file.Text = std::move(*read.Text);
        // The text is parsed even when damaged, so the keys that could be read are still used;
        // DamageOf alone decides between Read and Damaged.
        file.Ini = TIniFile(file.Text);
        file.Problem = TIniFile::DamageOf(file.Text);
        file.State = file.Problem.empty() ? TSettingsFileRead::TState::Read
                                          : TSettingsFileRead::TState::Damaged;
    } catch (const std::exception& e) {
        file.State = TSettingsFileRead::TState::Unreadable;
        file.Problem = "Unable to read " + path.string() + " (" + ErrorMessage(e) + ")";
    }
    return file;
}

// ---- the controller's settings operations ----

void TfrmClient::FormCreate() {
    try {
        lblIP = m_platform.Connectivity.LocalIpv4(edSvrIP);
        lblLoginID.clear();
        Notebook1 = TNotebookPage::tbLogin;
        // A missing Temp folder only makes the version check fail later; it must not keep the
        // settings from loading.
        std::error_code ignored;
        std::filesystem::create_directories(TempFolder(), ignored);
        m_platform.Tray.SetLogoutItemEnabled(false);
        m_platform.Window.MoveToBottomRight(kWindowMargin);
        lbAlert.Caption.clear();
        // LoadSettings catches its own failures, so a bad settings file does not reach the catch
        // below.
        LoadSettings();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::LoadSettings() {
    try {
        // The sign-in details are cleared first, so a missing or unreadable file leaves no earlier
        // login in place.
        LoginInfo.LoginId.clear();
        LoginInfo.Password.clear();
        const TSettingsFileRead file = ReadSettingsFileAt(m_platform.Paths.SettingsFile());
        if (file.State == TSettingsFileRead::TState::Missing) {
            return;
        }
        // A damaged file is reported and then still read for what it holds; only an unreadable one
        // stops before ReadSettingsFile.
        if (file.State != TSettingsFileRead::TState::Read) {
            TellSettingsNotRead(file);
        }
        if (file.State == TSettingsFileRead::TState::Unreadable) {
            return;  // as without a file: the design defaults stay
        }
        ReadSettingsFile(file.Ini);
        // A port that ParsePort refuses throws out of here after every field is already set, and
        // ends in the catch below.
        ApplyPortSetting();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

// One log line with the reason, and the user hears of it once. Like every failure here, it
// takes the window out of the always-on-top band.
void TfrmClient::TellSettingsNotRead(const TSettingsFileRead& file) {
    const std::string path = m_platform.Paths.SettingsFile().string();
    if (file.State == TSettingsFileRead::TState::Unreadable) {
        WriteLogLine(kLogSettingsNotRead + file.Problem);
        ShowMsgBoxOnce(kTextSettingsUnreadable + path);
    } else {
        WriteLogLine(kLogSettingsReadInPart + path + " (" + file.Problem + ")");
        ShowMsgBoxOnce(kTextSettingsDamaged + path);
    }
    LeaveTopmost();
}

void TfrmClient::TellSettingsNotSaved(const std::string& detail) {
    WriteLogLine(kLogSettingsNotSaved + detail);
    ShowMsgBoxOnce(kTextSettingsNotSaved + m_platform.Paths.SettingsFile().string());
    LeaveTopmost();
}

void TfrmClient::ShowMsgBoxOnce(const std::string& text) {
    // The text includes the settings file's path, so one kind of problem with one file is shown
    // once, while a different problem still gets its own box.
    if (std::find(m_toldOnce.begin(), m_toldOnce.end(), text) != m_toldOnce.end()) {
        return;
    }
    m_toldOnce.push_back(text);
    ShowMsgBox(text);
}

// Reads the keys in their fixed order; a key that fails to convert ends the load there and the
// later fields keep their values.
void TfrmClient::ReadSettingsFile(const TIniFile& ini) {
    // A key absent from the file gets its fallback; every value, read or fallback, is then cut by
    // CutSettingValue.
    const auto read = [&ini](const char* section, const char* key, const char* fallback) {
        return CutSettingValue(ini.Value(section, key).value_or(fallback));
    };
    edLoginID = read(kSectionLogin, kKeyLoginId, "");
    LoginInfo.LoginId = edLoginID;
    // The stored password is decrypted with SettingsPasswordKey, the key SaveSettings encrypts it
    // with.
    edPwd = DecryptText(read(kSectionLogin, kKeyPassword, ""), SettingsPasswordKey);
    LoginInfo.Password = edPwd;
    cbWinAuto = ReadBoolSetting(read(kSectionStart, kKeyWinstart, "0"));
    cbAutoLog = ReadBoolSetting(read(kSectionStart, kKeyAutoLog, "0"));
    cbSound = ReadBoolSetting(read(kSectionOption, kKeySound, "0"));
    edSoundNm = read(kSectionOption, kKeySoundName, "");
    edSec = read(kSectionOption, kKeyAlertTime, "");
    edSvrIP = read(kSectionServer, kKeyServerIp, "");
    edPort = read(kSectionServer, kKeyPort, "");
    edEncoding = read(kSectionServer, kKeyEncoding, kDefaultEncoding);
    LoginInfo.AppVersion = read(kSectionApplication, kKeyVersion, kDefaultAppVersion);
    cbKeepMessages = ReadBoolSetting(read(kSectionOption, kKeyKeepMessages, "0"));
    edKeepDays = read(kSectionOption, kKeyKeepDays, kDefaultKeepDaysText);
    m_keepApplied = cbKeepMessages;
    // An AlertStyle value that ParseAlertStyle does not recognise gives Popup.
    rgAlertStyle = ParseAlertStyle(read(kSectionOption, kKeyAlertStyle, kAlertStylePopup))
                       .value_or(TAlertStyle::Popup);
}

// The port goes to the receiver only after every key is read, so a bad Port loses nothing else.
void TfrmClient::ApplyPortSetting() {
    // A blank Port leaves the receiver's port as it was.
    if (TrimSpacesAndTabs(edPort).empty()) {
        return;
    }
    m_platform.Receiver.SetPort(ParsePort(edPort));
}

void TfrmClient::SaveSettings() {
    try {
        const std::filesystem::path file = m_platform.Paths.SettingsFile();
        // Read first so that other sections, keys and comments are written back unchanged. A file
        // that cannot be read is left as it is rather than replaced unseen.
        TSettingsFileRead current = ReadSettingsFileAt(file);
        if (current.State == TSettingsFileRead::TState::Unreadable) {
            TellSettingsNotSaved(current.Problem);
            return;
        }
        // A Missing file leaves Ini with no keys from a file, and the SetValue calls below build
        // it from the fields.
        TIniFile ini = std::move(current.Ini);
        if (current.State == TSettingsFileRead::TState::Damaged) {
            // The copy is written before the damaged lines are dropped, so bytes that will not be
            // written back survive beside the file.
            KeepDamagedSettingsFile(current.Text);
            ini.DropDamagedLines();
        }
        try {
            // LoginInfo takes the edited login before the file is written, so the new values are
            // in use even if the write fails.
            LoginInfo.LoginId = edLoginID;
            ini.SetValue(kSectionLogin, kKeyLoginId, edLoginID);
            LoginInfo.Password = edPwd;
            ini.SetValue(kSectionLogin, kKeyPassword, EncryptText(edPwd, SettingsPasswordKey));
            ini.SetValue(kSectionStart, kKeyWinstart, BoolSettingText(cbWinAuto));
            // RegWrite and RegDelete catch their own failures, so neither stops the remaining
            // keys.
            cbWinAuto ? RegWrite() : RegDelete();
            ini.SetValue(kSectionStart, kKeyAutoLog, BoolSettingText(cbAutoLog));
            ini.SetValue(kSectionOption, kKeySound, BoolSettingText(cbSound));
            ini.SetValue(kSectionOption, kKeySoundName, edSoundNm);
            ini.SetValue(kSectionOption, kKeyAlertTime, edSec);
            ini.SetValue(kSectionServer, kKeyServerIp, edSvrIP);
            ini.SetValue(kSectionServer, kKeyPort, edPort);
            ini.SetValue(kSectionServer, kKeyEncoding, edEncoding.get());
            ini.SetValue(kSectionOption, kKeyKeepMessages, BoolSettingText(cbKeepMessages));
            ini.SetValue(kSectionOption, kKeyKeepDays, edKeepDays);
            ini.SetValue(kSectionOption, kKeyAlertStyle, AlertStyleText(rgAlertStyle));
        } catch (const std::exception&) {
            LeaveTopmost();  // the keys set so far are still written
        }
        try {
            // A failed write is logged and shown through TellSettingsNotSaved instead of reaching
            // the outer catch.
            WriteFileAtomically(file, ini.Text());
        } catch (const std::exception& e) {
            TellSettingsNotSaved(ErrorMessage(e));
        }
    } catch (const std::exception&) {
        LeaveTopmost();
    }
    // ApplyKeepSetting runs in its own try, so it still runs after a failed write; only an
    // unreadable file, which returns above, skips it.
    try {
        ApplyKeepSetting();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

// The save rewrites a damaged file without its damaged lines; the old bytes stay beside it.
void TfrmClient::KeepDamagedSettingsFile(const std::string& bytes) {
    std::filesystem::path copy = m_platform.Paths.SettingsFile();
    // The suffix is appended to the whole file name rather than replacing its extension.
    copy += kDamagedSettingsSuffix;
    try {
        WriteFileAtomically(copy, bytes);
        WriteLogLine(kLogDamagedSettingsKept + copy.string());
    } catch (const std::exception& e) {
        WriteLogLine(kLogSettingsNotSaved + ErrorMessage(e));  // the save itself goes on
    }
}

void TfrmClient::RegWrite() {
    try {
        m_platform.Autostart.Write(m_platform.ProgramFile);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::RegDelete() {
    try {
        m_platform.Autostart.Remove();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::btnOkClick() {
    try {
        // SaveSettings catches its own failures, so the page changes and the sign-in timers
        // restart even when saving fails.
        SaveSettings();
        SelectPageAfterSettings();
        SetLoginTimers(true);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::btnCancelClick() {
    try {
        // Nothing is written, and the fields are not reset here.
        SelectPageAfterSettings();
        SetLoginTimers(true);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::btnSettingClick() {
    try {
        SetLoginTimers(false);  // no automatic sign-in while the settings are edited
        Notebook1 = TNotebookPage::tbSetting;
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::btnSearchClick() {
    try {
        // Out of the always-on-top band so the dialog is not hidden behind the window.
        m_platform.Window.SetTopmost(false);
        // A cancelled dialog gives no value and the sound name stays as it was.
        if (const auto chosen = m_platform.Dialogs.ChooseFile(kSoundFileFilter)) {
            edSoundNm = *chosen;
        }
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::btnPlayClick() {
    try {
        m_platform.Sound.PlayFile(edSoundNm);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::SelectPageAfterSettings() {
    // The list page is shown while the receiver is listening, the login page otherwise.
    Notebook1 = m_platform.Receiver.IsListening() ? TNotebookPage::tbList : TNotebookPage::tbLogin;
}

}  // namespace nuvik
