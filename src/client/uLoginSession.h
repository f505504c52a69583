// The sign-in request and its texts.
#pragma once

#include <string>
#include <string_view>

#include "uPageScripts.h"

namespace nuvik {

inline constexpr const char* kLoginReplySuccess = "SUCCESS";

// User-visible texts and log lines of the sign-in session.
inline constexpr const char* kTextEnterId = "ID 를 입력하세요.";
inline constexpr const char* kTextEnterPassword = "암호를 입력하세요.";
inline constexpr const char* kTextCheckInternet = "인터넷 연결을 확인 하세요.";
inline constexpr const char* kTextAlreadySignedIn = "이미 로그인 되어 있습니다.";
inline constexpr const char* kTextTrayAlreadySignedIn = "이미 로그인 되어 있습니다";
inline constexpr const char* kTextCheckCredentials = "로그인 ID 또는 비밀번호를 확인하세요";
inline constexpr const char* kTextAskAdministrator = " -- 관리자에게 문의하세요.";
inline constexpr const char* kTextConnectFailedBox = "접속이 실패하였습니다. 접속정보를 확인하세요";
inline constexpr const char* kTextConnectFailedAlert =
    "접속이 실패하였습니다. 접속정보를 확인하세요.";
// Our own: the sign-in request got no reply at all, so the ID and password were never checked.
inline constexpr const char* kTextServerUnreachable =
    "서버에 연결할 수 없습니다. 서버 주소와 네트워크 상태를 확인하세요.";
inline constexpr const char* kLogNoReplyPrefix = "Sign-in: no reply from ";
inline constexpr const char* kLogRequestPending = "A request to the server is still pending: ";
inline constexpr const char* kTextAutoSignIn = "자동으로 로그인 시도를 합니다.";
inline constexpr const char* kTextManualSignIn = "수동으로 로그인 시도를 합니다.";
inline constexpr const char* kTextAutoSignInSoon = "잠시 후 자동으로 로그인 시도를 합니다.";
inline constexpr const char* kTextLoginIdPrefix = "로그인 ID : ";
inline constexpr const char* kLogReceiverStartedPrefix = "SERVER 활성화에 성공하였습니다.(";
inline constexpr const char* kLogServerStopped = "Server가 종료되었습니다.";
inline constexpr const char* kTextLogoutFailed =
    "로그아웃 작업중 오류가 발생하였습니다.\r\n잠시 후에 다시 시도하십시오.";

// "http://<server>/nuvikLogin.zr?id=<id>&password=<encodedPassword>&ip=<ip>&port=<port>"; only the
// password arrives encoded, everything else is inserted as it is.
std::string ManualLoginUrl(std::string_view server, std::string_view id,
                           std::string_view encodedPassword, std::string_view ip,
                           std::string_view port);
// "http://<server>/nuvikLogin.zr?id=<id>&autoStart=true&ip=<ip>&port=<port>"
std::string AutomaticLoginUrl(std::string_view server, std::string_view id, std::string_view ip,
                              std::string_view port);

// text without blanks and control characters at both ends.
std::string_view TrimControls(std::string_view text);

// ASCII upper case.
std::string UpperCase(std::string_view text);

}  // namespace nuvik
