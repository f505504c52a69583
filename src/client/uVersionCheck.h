// Asking the server for the current client version and handing over to the updater.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "uProcessLauncher.h"

namespace nuvik {

inline constexpr const char* kVersionFileName = "lastVersion.txt";
inline constexpr const char* kUpdaterFileName = "UpdateNuvik";
// A version file larger than this holds no version.
inline constexpr std::size_t kMaxVersionFileBytes = 4096;

inline constexpr const char* kTextCheckingVersion = "버젼 체크중입니다. 잠시만 기다려 주세요.";
inline constexpr const char* kTextUpdateQuestion =
    "현재 최신버전을 사용하고 있지 않습니다.\r최신버전으로 업데이트 합니다.";
inline constexpr const char* kCaptionUpdateQuestion = "업데이트 확인";
// Logged once a session when a different version is published but the program folder is not the
// user's to change.
inline constexpr const char* kLogPackageManagedPrefix = "Version ";
inline constexpr const char* kLogPackageManagedSuffix =
    " is published; this installation is updated through the package manager";

// "http://<server>/nuvik/lastVersion.txt"
std::string VersionUrl(std::string_view server);
// "http://<server>/nuvik/update/<version>/nuvik.zip"
std::string UpdatePackageUrl(std::string_view server, std::string_view version);

// The updater's arguments as one text: a blank, the quoted version, two blanks, the quoted
// package URL, a blank.
std::string UpdaterArgumentText(std::string_view version, std::string_view packageUrl);

// The updater started with the version and the package URL as two arguments.
TProcessLaunch UpdaterLaunch(const std::filesystem::path& updater, std::string_view server,
                             std::string_view version);

// The file's lines joined with CR LF, trimmed of blanks and control characters at both ends.
std::string PublishedVersionFromText(std::string_view text);

// The published version in the file at path; nothing when the file cannot be read, is larger
// than kMaxVersionFileBytes or holds only blanks.
std::optional<std::string> ReadPublishedVersion(const std::filesystem::path& path);

}  // namespace nuvik
