// The settings file "Nuvik.ini": its keys, defaults and value rules.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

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
// How a message is announced: "popup" (also when absent or unknown) or "desktop".
inline constexpr const char* kKeyAlertStyle = "AlertStyle";

// Values used before any settings file exists.
inline constexpr const char* kDefaultServerAddress = "127.0.0.1:8080";
inline constexpr const char* kDefaultPort = "1234";
inline constexpr const char* kDefaultAlertTime = "5";
inline constexpr const char* kDefaultEncoding = "EUC-KR";
inline constexpr const char* kDefaultSoundFileName = "nuvik-alert.wav";
// Version assumed when an existing file has no Version key.
inline constexpr const char* kDefaultAppVersion = "3.0.0";

// Values longer than this are cut when the file is read.
inline constexpr std::size_t kMaxSettingValueLength = 2047;
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;

inline constexpr const char* kSoundFileFilter = "wav|*.wav";

// The program's own arrival sound under resources/sounds/.
std::filesystem::path DefaultSoundFile(const std::filesystem::path& programFolder);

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
