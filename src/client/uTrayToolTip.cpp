#include "uTrayToolTip.h"

#include "uUtf8.h"

namespace nuvik {

namespace {
constexpr const char* kSeparator = " - ";
constexpr const char* kSignedIn = "로그인됨";
constexpr const char* kSignedOut = "로그아웃됨";
// A tooltip is one short line: a longer ID is cut.
constexpr std::size_t kMaxIdBytes = 64;
}  // namespace

std::string TrayToolTipText(bool signedIn, std::string_view loginId) {
    std::string text = std::string(kTrayToolTipName) + kSeparator;
    if (!signedIn) {
        return text + kSignedOut;
    }
    std::string id = CleanUtf8(loginId.substr(0, kMaxIdBytes));
    for (char& c : id) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    return id.empty() ? text + kSignedIn : text + id + " " + kSignedIn;
}

}  // namespace nuvik
