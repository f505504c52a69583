/*
 * Checks the UTF-8 helpers against one shared table. Utf8ToWide decodes to UTF-16, CleanUtf8
 * returns the input with invalid bytes replaced by U+FFFD, and re-encoding the decoded text must
 * equal the cleaned text. A second test covers unpaired surrogates in UTF-16 input.
 */
#include <gtest/gtest.h>

#include "uUtf8.h"

using namespace nuvik;

TEST(Utf8, WideRoundTripAndReplacement) {
    struct Case {
        std::string input;
        std::u16string wide;
        std::string clean;
    };
    // The UTF-8 encoding of U+FFFD, used to build the expected clean texts.
    const std::string fffd = "\xEF\xBF\xBD";
    // Replacement counts follow the table. An overlong two-byte form gives two, an encoded
    // surrogate three, and a code point above U+10FFFF four. A sequence cut short gives a single
    // replacement, and the following ASCII byte is kept.
    const Case cases[] = {
        {"", u"", ""},
        {"abc", u"abc", "abc"},
        {"\xED\x95\x9C\xEA\xB8\x80", u"\uD55C\uAE00", "\xED\x95\x9C\xEA\xB8\x80"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::string("ab\0cd", 5), u"ab", "ab"},  // stops at the first NUL
        {"a\xFF"
         "b",
         u"a\uFFFDb", "a" + fffd + "b"},             // a byte that never starts UTF-8
        {"\xC0\xAF", u"\uFFFD\uFFFD", fffd + fffd},  // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", fffd + fffd + fffd},  // encoded surrogate
        {"\xE2\x82", u"\uFFFD", fffd},                                // truncated at the end
        {"\xE2\x82x", u"\uFFFDx", fffd + "x"},                        // truncated before ASCII
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", fffd + fffd + fffd + fffd},  // > U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Utf8ToWide(c.input), c.wide);
        EXPECT_EQ(CleanUtf8(c.input), c.clean);
        // Decoding and re-encoding must land on exactly the cleaned bytes, so both directions
        // replace the same pieces.
        EXPECT_EQ(WideToUtf8(Utf8ToWide(c.input)), c.clean);
    }
}

TEST(Utf8, LoneSurrogatesInWideTextBecomeReplacement) {
    EXPECT_EQ(WideToUtf8(u"a\xD800"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A lone low surrogate alone also becomes one replacement character.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}
