// The settings file "Nuvik.ini": its keys, defaults and value rules.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "uIniFile.h"

namespace nuvik {

inline constexpr const char* kSectionLogin = "Login";
inline constexpr const char* kSectionStart = "Start";
inline constexpr const char* kSectionOption = "Option";
inline constexpr const char* kSectionServer = "Server";
inline constexpr const char* kSectionApplication = "Application";

inline constexpr const char* kKeyLoginId = "LoginID";
inline constexpr const char* kKeyPassword = "Password";
inline constexpr const char* kKeyWinstart = "Winstart";
inline constexpr const char* kKeyAutoLog = "AutoLog";
inline constexpr const char* kKeySound = "Sound";
inline constexpr const char* kKeySoundName = "SoundName";
inline constexpr const char* kKeyAlertTime = "AlertTime";
inline constexpr const char* kKeyServerIp = "ServerIP";
inline constexpr const char* kKeyPort = "Port";
inline constexpr const char* kKeyEncoding = "Encoding";
inline constexpr const char* kKeyVersion = "Version";
// Keeping messages between runs (off when missing) and their lifetime in days.
inline constexpr const char* kKeyKeepMessages = "KeepMessages";
inline constexpr const char* kKeyKeepDays = "KeepDays";
// How a message is announced: "popup" (also when absent or unknown) or "desktop".
inline constexpr const char* kKeyAlertStyle = "AlertStyle";

// Values used before any settings file exists.
inline constexpr const char* kDefaultServerAddress = "127.0.0.1:8080";
inline constexpr const char* kDefaultPort = "1234";
inline constexpr const char* kDefaultAlertTime = "5";
inline constexpr const char* kDefaultEncoding = "EUC-KR";
inline constexpr const char* kDefaultSoundFileName = "nuvik-alert.wav";
inline constexpr const char* kDefaultKeepDaysText = "30";
// Version assumed when an existing file has no Version key.
inline constexpr const char* kDefaultAppVersion = "3.0.0";

// Values longer than this are cut when the file is read.
inline constexpr std::size_t kMaxSettingValueLength = 2047;
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;

inline constexpr const char* kSoundFileFilter = "wav|*.wav";

// What the user is told when the settings file is of no use; the file's path follows.
inline constexpr const char* kTextSettingsUnreadable =
    "설정 파일을 읽을 수 없어 기본 설정으로 시작합니다.\n";
inline constexpr const char* kTextSettingsDamaged =
    "설정 파일이 손상되어 일부 설정만 읽었습니다.\n";
inline constexpr const char* kTextSettingsNotSaved = "설정을 저장할 수 없습니다.\n";
// Log lines; the details follow.
inline constexpr const char* kLogSettingsNotRead = "Settings file not read: ";
inline constexpr const char* kLogSettingsReadInPart = "Settings file read in part: ";
inline constexpr const char* kLogSettingsNotSaved = "Settings not saved: ";
inline constexpr const char* kLogDamagedSettingsKept = "Damaged settings file kept as ";
// Beside a damaged settings file, the copy kept when a save replaces it.
inline constexpr const char* kDamagedSettingsSuffix = ".damaged";

// What reading the settings file found.
struct TSettingsFileRead {
    enum class TState {
        Missing,     // no file: the design defaults apply
        Read,        // a sound file
        Damaged,     // binary data or cut off: what could be read is in Ini
        Unreadable,  // a folder in its place, no permission, too large: nothing was read
    };
    TState State = TState::Missing;
    TIniFile Ini;
    std::string Text;     // the file's bytes, when they could be read
    std::string Problem;  // Damaged: what is wrong with it; Unreadable: "Unable to read ..."
};

// Reads the settings file at path; never throws.
TSettingsFileRead ReadSettingsFileAt(const std::filesystem::path& path);

// The program's own arrival sound in the "sounds" folder of its resources.
std::filesystem::path DefaultSoundFile(const std::filesystem::path& resourcesFolder);

// value cut to kMaxSettingValueLength bytes, never inside a UTF-8 sequence.
std::string CutSettingValue(std::string_view value);

// "1" / "0".
std::string BoolSettingText(bool value);
// True for a value that starts with a non-zero decimal integer; "Y", "" and "0" are false.
bool ReadBoolSetting(std::string_view value);

// The port number in text (blanks around it allowed). Throws EConvertError when it is not a
// decimal number from kMinPort to kMaxPort.
int ParsePort(std::string_view text);

}  // namespace nuvik
