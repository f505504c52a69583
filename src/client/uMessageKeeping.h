// Keeping messages between runs: the texts the user sees and the lifetime rule.
#pragma once

#include <cstdint>
#include <string_view>

namespace nuvik {

inline constexpr const char* kTextAskDeleteKept = "보관된 메시지를 삭제할까요?";
inline constexpr const char* kTextKeepFailed =
    "메시지 보관 파일을 쓸 수 없어 받은 메시지를 프로그램을 끝낼 때까지만 보관합니다.";
inline constexpr const char* kTextKeptFileMoved =
    "메시지 보관 파일이 손상되어 따로 옮겨 두고 새 파일에 보관합니다.";
inline constexpr const char* kLogKeepFailed = "메시지 보관 실패: ";
inline constexpr const char* kLogKeptFileMoved = "손상된 메시지 보관 파일을 옮겼습니다: ";
inline constexpr const char* kLogKeptLoaded = "보관된 메시지를 불러왔습니다: ";
inline constexpr const char* kLogKeptDeleted = "보관된 메시지를 모두 삭제했습니다.";

inline constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
// Messages stored between two prunes within one sign-in.
inline constexpr int kKeptPruneInterval = 500;

// The KeepDays setting as a number of days: a whole number from 1 to kMaxKeepDays, anything else
// (empty, letters, zero, too large) the default.
int KeepDaysFromText(std::string_view text);

}  // namespace nuvik
