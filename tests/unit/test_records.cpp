/*
 * Checks decoding of server texts into records. DecodeJsonMsg reads relaxed JSON into a TJsonMsg,
 * keeps the raw text, matches keys regardless of case, turns line breaks in contents into CR LF
 * and gives ids of any kind as text. DecodeLoginReply reads result.serviceMessage and leaves both
 * fields empty for any other shape. A short test covers assigning and copying SharedText values.
 */
#include <gtest/gtest.h>

#include "uJSON.h"
#include "uRecords.h"

using namespace nuvik;

namespace {

// Both values are inserted raw, so callers pass literals such as "'x'" or "15.5". The bare keys
// and single quotes depend on relaxed parsing.
std::string Message(const std::string& contentsJson, const std::string& idJson = "'m1'") {
    return "{sessionId:'KEY', id:" + idJson +
           ", type:'NOTICE', title:'T', url:'http://x/', contents:" + contentsJson + "}";
}

}  // namespace

TEST(DecodeJsonMsg, FillsEveryFieldAndKeepsTheText) {
    const std::string text =
        R"({"sessionId":"K1","id":"7","type":"T","title":"\ud55c","url":"http://a/b","contents":"c","extra":1})";
    TJsonMsg msg;
    DecodeJsonMsg(text, msg);
    EXPECT_EQ(msg.SessionId, "K1");
    EXPECT_EQ(msg.MsgId, "7");
    EXPECT_EQ(msg.MsgType, "T");
    EXPECT_EQ(msg.Title, "\xED\x95\x9C");
    EXPECT_EQ(msg.Url, "http://a/b");
    EXPECT_EQ(msg.Contents, "c");
    EXPECT_EQ(msg.JsonString, text);
}

TEST(DecodeJsonMsg, ContentsLineBreaksBecomeCrLf) {
    struct Case {
        const char* contentsJson;
        const char* expected;
    };
    // Both a JSON \n and a literal backslash-n become CR LF. An existing CR LF is not doubled, a
    // lone CR stays, and capital \N is left as text.
    const Case cases[] = {
        {R"("a\nb")", "a\r\nb"},    // JSON escape for LF
        {R"("a\\nb")", "a\r\nb"},   // backslash and n as two characters
        {R"("a\r\nb")", "a\r\nb"},  // CR LF stays one CR LF
        {R"("a\n\nb")", "a\r\n\r\nb"}, {R"("a\\Nb")", "a\\Nb"},  // case-sensitive
        {R"("a\rb")", "a\rb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentsJson);
        TJsonMsg msg;
        DecodeJsonMsg(Message(c.contentsJson), msg);
        EXPECT_EQ(msg.Contents, c.expected);
    }
}

TEST(DecodeJsonMsg, MemberValuesOfAnyKind) {
    struct Case {
        const char* idJson;
        const char* expected;
        const char* number;  // MsgIdNumber: the token of a number id
    };
    // An integer stays as written. A fraction or a number past the integer range becomes quoted
    // text with two decimals, so 15.5 gives "15.50". Hex 0x1F gives 31. MsgIdNumber keeps the
    // original number token and is empty for every other kind, including the quoted '15.5'.
    const Case cases[] = {
        {"15", "15", "15"},
        {"15.5", "\"15.50\"", "15.5"},
        {"12345678901", "\"12345678901.00\"", "12345678901"},
        {"0x1F", "31", "0x1F"},
        {"'15.5'", "15.5", ""},
        {"true", "true", ""},
        {"null", "null", ""},
        {"[1,2]", "[1,2]", ""},
        {"{a:'b'}", "{\"a\":\"b\"}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idJson);
        TJsonMsg msg;
        DecodeJsonMsg(Message("'x'", c.idJson), msg);
        EXPECT_EQ(msg.MsgId, c.expected);
        EXPECT_EQ(msg.MsgIdNumber, c.number);
    }
}

TEST(DecodeJsonMsg, FailuresRaiseTheModelErrors) {
    TJsonMsg msg;
    EXPECT_THROW(DecodeJsonMsg("", msg), ParseException);
    EXPECT_THROW(DecodeJsonMsg("not json", msg), ParseException);
    // The missing url throws only after JsonString and SessionId are set, so a caller catching the
    // error still sees the partly filled record.
    EXPECT_THROW(DecodeJsonMsg("{sessionId:'K', id:1, type:1, title:1, contents:1}", msg),
                 NoSuchElementException);  // no url
    EXPECT_EQ(msg.JsonString, "{sessionId:'K', id:1, type:1, title:1, contents:1}");
    EXPECT_EQ(msg.SessionId, "K");  // fields read before the failure keep their values

    TJsonMsg upper;
    // Keys are matched regardless of case, so SESSIONID and Url still fill their fields.
    DecodeJsonMsg("{SESSIONID:'K', ID:1, Type:1, TITLE:1, Url:1, CONTENTS:1}", upper);
    EXPECT_EQ(upper.SessionId, "K");
}

TEST(DecodeLoginReply, Shapes) {
    struct Case {
        const char* text;
        const char* status;
        const char* key;
    };
    // Status and key are read only when serviceMessage is an object. A string there, an empty
    // result, plain words, empty text or HTML each leave both fields empty without throwing.
    const Case cases[] = {
        {R"({"result":{"serviceMessage":{"resultStatus":"SUCCESS","resultKey":"abc"}}})", "SUCCESS",
         "abc"},
        {R"({"result":{"x":1,"serviceMessage":{"resultStatus":"FAIL"}}})", "FAIL", ""},
        {R"({"result":{"serviceMessage":"SUCCESS"}})", "", ""},
        {R"({"result":{}})", "", ""},
        {"FAIL", "", ""},
        {"ERROR", "", ""},
        {"", "", ""},
        {"<html>404</html>", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TLoginMsgRec rec;
        DecodeLoginReply(c.text, rec);
        EXPECT_EQ(rec.ResultStatus, c.status);
        EXPECT_EQ(rec.ResultKey, c.key);
    }
}

TEST(SharedText, ReadersSeeWholeValues) {
    SharedText key("old");
    // Assignment from std::string and == against a literal both work, and copying TLoginInfo
    // carries SessionKey's value.
    key = std::string("new");
    EXPECT_EQ(key.get(), "new");
    EXPECT_TRUE(key == "new");
    TLoginInfo info;
    info.SessionKey = std::string("k");
    TLoginInfo copy = info;
    EXPECT_EQ(copy.SessionKey.get(), "k");
}
