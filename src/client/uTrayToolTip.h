// The tray icon's tooltip: the program's name, then whether and as whom the user is signed in.
#pragma once

#include <string>
#include <string_view>

namespace nuvik {

inline constexpr const char* kTrayToolTipName = "누리보";

// "누리보 - <id> 로그인됨" while signed in ("누리보 - 로그인됨" without an ID),
// "누리보 - 로그아웃됨" otherwise. Line breaks in the ID become blanks.
std::string TrayToolTipText(bool signedIn, std::string_view loginId);

}  // namespace nuvik
