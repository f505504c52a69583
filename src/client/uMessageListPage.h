// Texts and fixed values of the message list page and its test buttons.
#pragma once

namespace nuvik {

// Logged before a message's address is opened.
inline constexpr const char* kLogGoUrl = "GO URL : ";

// The test messages.
inline constexpr const char* kTestUrlScheme = "http://";
inline constexpr const char* kTestUrlPath = "/test";
inline constexpr const char* kTestSessionId = "5c7e2a91-3d4b-4f60-8e1a-b2c9d0f47a36";
inline constexpr const char* kTestMsgType = "MSG01";
inline constexpr const char* kTestTitle = "테스트 제목입니다1.";
inline constexpr const char* kTestContents = "테스트 내용입니다1.";
inline constexpr const char* kTestContentsSuffix = "컨텐츠";
inline constexpr const char* kTestTime = "10:10";
inline constexpr const char* kTestMsgText = "메세지1 123";

}  // namespace nuvik
