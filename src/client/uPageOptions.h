// The settings that pages read and change by key: each key stands for one of the controller's
// settings fields.
#pragma once

#include <string>
#include <string_view>

namespace nuvik {

class TfrmClient;

inline constexpr const char* kOptionAutoRun = "isAutoRun";
inline constexpr const char* kOptionAutoLogin = "isAutoLogin";
inline constexpr const char* kOptionAlarmSound = "isAlamSound";
inline constexpr const char* kOptionKeepTime = "keepTimeAlam";
inline constexpr const char* kOptionSoundFile = "soundFile";
inline constexpr const char* kOptionHostUrl = "hostUrl";
inline constexpr const char* kOptionPort = "port";
inline constexpr const char* kOptionEncoding = "encoding";
// Read only: the sign-in ID (edLoginID), so the sign-in form shows the saved one. SetOption with
// it changes nothing.
inline constexpr const char* kOptionLoginId = "loginId";
// Write only: SetOption with it (any value) runs btnSearchClick, the desktop's file chooser for
// the sound file; a chosen file lands in "soundFile". GetOption gives an empty text.
inline constexpr const char* kOptionSearchSoundFile = "searchSoundFile";
inline constexpr const char* kOptionKeepMessages = "isKeepMessage";
inline constexpr const char* kOptionKeepDays = "keepMessageDays";
// How a message is announced: "popup" or "desktop"; any other value fails the call.
inline constexpr const char* kOptionAlertStyle = "alertStyle";

inline constexpr const char* kCheckedText = "-1";
inline constexpr const char* kUncheckedText = "0";

// Any decimal number (zero is false, any other true), or "true" / "false" in any letter case,
// blanks around allowed. Anything else throws EConvertError "'<value>' is not a valid boolean
// value" (a NUL in value shown as \0).
bool ReadBooleanValue(std::string_view value);

// The text a settings field holds for value: cut at the first NUL, invalid UTF-8 replaced.
std::string FieldText(std::string_view value);

// The field's state ("-1" / "0" for a check box) or text; empty for a key that is not known.
// Keys are compared exactly, letter case included.
std::string GetPageOption(const TfrmClient& client, std::string_view key);
// Sets the field from value; a key that is not known changes nothing. A check box value that is
// not a boolean throws (see ReadBooleanValue) and leaves the check as it was.
void SetPageOption(TfrmClient& client, std::string_view key, std::string_view value);

}  // namespace nuvik
