/*
 * Tests the web helpers. UrlEncode's escaping is checked against a table. HttpGetText and
 * DownloadToFile must refuse addresses that are not web addresses, giving kHttpFail or false and
 * writing nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "uWebHelpers.h"

namespace nuvik {
namespace {

struct EncodeCase {
    std::string_view input;
    std::string_view expected;
};

TEST(UrlEncode, EncodesEveryByteOutsideThePassThroughSet) {
    using namespace std::string_view_literals;
    // Letters, '-', '.', '_', '*' and '@' pass unchanged and a space becomes '+'. Digits are
    // escaped, so "x1" gives "x%31". The input ends at the first NUL, so "\0ab" gives "".
    const EncodeCase cases[] = {
        {"", ""},
        {"A-Z.a_z*", "A-Z.a_z*"},
        {"a b", "a+b"},
        {"x1", "x%31"},
        {"0123456789", "%30%31%32%33%34%35%36%37%38%39"},
        {"a/b", "a%2Fb"},
        {"me@host", "me@host"},
        {"+%&=?#~", "%2B%25%26%3D%3F%23%7E"},
        {"\t\n\x7f", "%09%0A%7F"},
        // One escape per byte of the UTF-8 form, upper-case digits.
        {"\xEB\xB9\x84\xEB\xB0\x80", "%EB%B9%84%EB%B0%80"},
        {"\xFF", "%FF"},
        {"ab\0cd"sv, "ab"},
        {"\0ab"sv, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.input), c.expected) << "input: " << c.input;
    }
}

// Only web addresses may be fetched: a local file or another protocol must not be read.
TEST(HttpGetText, AddressesThatCannotBeOpenedGiveFail) {
    const char* urls[] = {
        "",
        "not a url",
        "http://",
        "file:///etc/hostname",
        "ftp://127.0.0.1/",
        "gopher://127.0.0.1/",
    };
    for (const char* url : urls) {
        EXPECT_EQ(HttpGetText(url), kHttpFail) << url;
    }
}

TEST(DownloadToFile, LocalFileAddressIsRefused) {
    // The folder name includes the process id so concurrent runs use separate folders. is_empty
    // afterwards shows that the refused download created no file.
    const auto dir =
        std::filesystem::temp_directory_path() / ("nuvik-web-unit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto target = dir / "copy";
    EXPECT_FALSE(DownloadToFile("file:///etc/hostname", target));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nuvik
