#include "uSettings.h"

#include <charconv>
#include <system_error>

#include "uClientMain.h"
#include "uEncrypt.h"
#include "uErrors.h"
#include "uFiles.h"
#include "uIniFile.h"

namespace nuvik {

namespace {

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::filesystem::path DefaultSoundFile(const std::filesystem::path& programFolder) {
    return programFolder / "resources" / "sounds" / kDefaultSoundFileName;
}

std::string CutSettingValue(std::string_view value) {
    if (value.size() <= kMaxSettingValueLength) {
        return std::string(value);
    }
    std::size_t length = kMaxSettingValueLength;
    while (length > 0 && IsUtf8Continuation(value[length])) {
        --length;
    }
    return std::string(value.substr(0, length));
}

std::string BoolSettingText(bool value) {
    return value ? "1" : "0";
}

bool ReadBoolSetting(std::string_view value) {
    value = TrimBlanks(value);
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        value.remove_prefix(1);
    }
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
    const std::string_view digits = TrimBlanks(text);
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        port < kMinPort || port > kMaxPort) {
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
    return port;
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
        LoadSettings();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::LoadSettings() {
    try {
        LoginInfo.LoginId.clear();
        LoginInfo.Password.clear();
        std::error_code ec;
        if (!std::filesystem::exists(m_platform.Paths.SettingsFile(), ec)) {
            return;
        }
        ReadSettingsFile();
        ApplyPortSetting();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

// Reads the keys in their fixed order; a key that fails to convert ends the load there and the
// later fields keep their values.
void TfrmClient::ReadSettingsFile() {
    const TIniFile ini = TIniFile::Load(m_platform.Paths.SettingsFile());
    const auto read = [&ini](const char* section, const char* key, const char* fallback) {
        return CutSettingValue(ini.Value(section, key).value_or(fallback));
    };
    edLoginID = read(kSectionLogin, kKeyLoginId, "");
    LoginInfo.LoginId = edLoginID;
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
    rgAlertStyle = ParseAlertStyle(read(kSectionOption, kKeyAlertStyle, kAlertStylePopup))
                       .value_or(TAlertStyle::Popup);
}

// The port goes to the receiver only after every key is read, so a bad Port loses nothing else.
void TfrmClient::ApplyPortSetting() {
    if (TrimBlanks(edPort).empty()) {
        return;
    }
    m_platform.Receiver.SetPort(ParsePort(edPort));
}

void TfrmClient::SaveSettings() {
    try {
        const std::filesystem::path file = m_platform.Paths.SettingsFile();
        // Loaded first so that other sections, keys and comments are written back unchanged.
        TIniFile ini = TIniFile::Load(file);
        try {
            LoginInfo.LoginId = edLoginID;
            ini.SetValue(kSectionLogin, kKeyLoginId, edLoginID);
            LoginInfo.Password = edPwd;
            ini.SetValue(kSectionLogin, kKeyPassword, EncryptText(edPwd, SettingsPasswordKey));
            ini.SetValue(kSectionStart, kKeyWinstart, BoolSettingText(cbWinAuto));
            cbWinAuto ? RegWrite() : RegDelete();
            ini.SetValue(kSectionStart, kKeyAutoLog, BoolSettingText(cbAutoLog));
            ini.SetValue(kSectionOption, kKeySound, BoolSettingText(cbSound));
            ini.SetValue(kSectionOption, kKeySoundName, edSoundNm);
            ini.SetValue(kSectionOption, kKeyAlertTime, edSec);
            ini.SetValue(kSectionServer, kKeyServerIp, edSvrIP);
            ini.SetValue(kSectionServer, kKeyPort, edPort);
            ini.SetValue(kSectionServer, kKeyEncoding, edEncoding.get());
            ini.SetValue(kSectionOption, kKeyAlertStyle, AlertStyleText(rgAlertStyle));
        } catch (const std::exception&) {
            LeaveTopmost();  // the keys set so far are still written
        }
        WriteFileAtomically(file, ini.Text());
    } catch (const std::exception&) {
        LeaveTopmost();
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
        SaveSettings();
        SelectPageAfterSettings();
        SetLoginTimers(true);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::btnCancelClick() {
    try {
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
    Notebook1 = m_platform.Receiver.IsListening() ? TNotebookPage::tbList : TNotebookPage::tbLogin;
}

}  // namespace nuvik
