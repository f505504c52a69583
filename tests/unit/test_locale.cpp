// Numbers are written and read the same whatever language the desktop runs in: message ids, page
// data, settings and log lines must not turn 12.5 into 12,50 on a German desktop.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "uEncrypt.h"
#include "uJSON.h"
#include "uLog.h"
#include "uPageOptions.h"
#include "uPageScripts.h"
#include "uRecords.h"
#include "uSettings.h"
#include "uWebHelpers.h"

namespace nuvik {
namespace {

// Gives ErrorMessage of any std::exception, so conversion errors count as well as parse errors,
// and "parsed" when there is none.
std::string ParseFailure(std::string_view text) {
    try {
        TJSONObject::parseText(text);
    } catch (const std::exception& e) {
        return ErrorMessage(e);
    }
    return "parsed";
}

// Every conversion between numbers and text that the support and client modules make.
std::vector<std::string> NumberTexts() {
    // The sample covers a decimal, an exponent, an integer one past int32, hex, a leading zero, a
    // word with dots, a quoted comma and a small negative that rounds to zero.
    const auto root = TJSONObject::parseText(
        "{a:12.5, b:-3.25e2, c:2147483648, d:0x1F, e:017, f:1.2.3, g:'1,5', h:-0.001}");
    TJsonMsg msg;
    // id 15.5 is a double, so MsgId becomes the quoted two-decimal text that the check of index 12
    // expects.
    DecodeJsonMsg("{sessionId:k, id:15.5, type:2, title:t, url:u, contents:12.75}", msg);
    // tm_year counts from 1900 and tm_mon from zero.
    std::tm stamp{};
    stamp.tm_year = 2026 - 1900;
    stamp.tm_mon = 11;
    stamp.tm_mday = 3;
    stamp.tm_hour = 4;
    stamp.tm_min = 5;
    stamp.tm_sec = 6;
    // The order is fixed: the tests index this list, as with 0, 4 and 12 below.
    return {
        JSONDouble(12.5).toText(),
        JSONDouble(1234567.891).toText(),
        JSONDouble(1e20).toText(),
        root->toText(),
        root->getText("a"),
        root->getText("b"),
        root->getText("c"),
        root->getText("d"),
        root->getText("e"),
        root->getText("f"),
        TJSONObject::valueText(root->findValue("h")),
        CompactMessageText("{id:15.5, price:3.14159, big:12345678901, n:1e2}"),
        msg.MsgId + "|" + msg.MsgType + "|" + msg.Contents,
        ParseFailure("{a:1 b:2}"),
        std::to_string(ParsePort(" 8080 ")),
        ReadBooleanValue("0.0") ? "true" : "false",
        ReadBooleanValue(" -1.5 ") ? "true" : "false",
        UrlEncode("a b/\xEA\xB0\x80"),
        EncryptText("pw 1", SettingsPasswordKey),
        FormatLogStamp(stamp),
    };
}

TEST(NumbersInEveryLocale, ACommaDecimalDesktopWritesAndReadsTheSameTexts) {
    // The first run, in the starting locale, also pins a few texts, so both runs cannot agree on a
    // wrong decimal mark.
    const std::vector<std::string> inC = NumberTexts();
    EXPECT_EQ(inC[0], "\"12.50\"");
    EXPECT_EQ(inC[4], "\"12.50\"");
    EXPECT_EQ(inC[12].substr(0, 8), "\"15.50\"|");

    test::CommaDecimalLocale comma;
    // With no comma-decimal locale available the test is skipped, not failed, and Why() says what
    // went wrong.
    if (!comma.Active()) {
        GTEST_SKIP() << "no comma-decimal locale: " << comma.Why();
    }
    const std::vector<std::string> inComma = NumberTexts();
    ASSERT_EQ(inComma.size(), inC.size());
    for (std::size_t i = 0; i < inC.size(); ++i) {
        // Each text must match its counterpart from the first run by position.
        EXPECT_EQ(inComma[i], inC[i]) << "conversion " << i;
    }
}

}  // namespace
}  // namespace nuvik
