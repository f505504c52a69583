/*
 * Checks TIniFile, which parses INI text and looks values up by section and key without regard to
 * letter case. Value returns something that tests false when the section or key is absent.
 * SetValue rewrites a matching line in place and keeps every other line and its line ends. A new
 * key goes after the last line of its section, and a new section is appended after a blank line.
 * DamageOf names the kind of damage a text has, or gives "" when there is none, and
 * DropDamagedLines removes the damaged lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "uIniFile.h"

namespace nuvik {
namespace {

TEST(IniFile, ReadsKeysWithoutRegardToLetterCaseAndTrimsValues) {
    // Blanks around the value "  kim  " are trimmed, and "loginid " still matches the key
    // "LoginID".
    const TIniFile ini("[login]\nloginid =  kim  \n[Server]\nPORT=1234\n");
    EXPECT_EQ(ini.Value("Login", "LoginID"), "kim");
    EXPECT_EQ(ini.Value("SERVER", "Port"), "1234");
    EXPECT_FALSE(ini.Value("Server", "Encoding"));
    EXPECT_FALSE(ini.Value("Option", "Port"));
}

TEST(IniFile, FirstSectionAndKeyWinAndKeysOutsideSectionsAreIgnored) {
    // "Port=1" comes before any section header and is skipped. The first [Server] and its first
    // Port win, giving "2" and not "3" or "4".
    const TIniFile ini("Port=1\n[Server]\nPort=2\nPort=3\n[Server]\nPort=4\n");
    EXPECT_EQ(ini.Value("Server", "Port"), "2");
}

TEST(IniFile, SavingKeepsOtherSectionsKeysCommentsAndOddLines) {
    const std::string original =
        "; written by another program\n"
        "[Other]\n"
        "; about foo\n"
        "foo = bar\n"
        "\n"
        "[Login]\n"
        "LoginID=old\n"
        "extra=kept\n"
        "garbage line without equals\n"
        "; trailing comment\n";
    TIniFile ini(original);
    // The existing line is matched without regard to case and keeps its own key spelling
    // "LoginID"; only the value changes.
    ini.SetValue("login", "loginid", "new");
    // Password is new to [Login], so it is placed after that section's last line, the trailing
    // comment included.
    ini.SetValue("Login", "Password", "ABCD");
    // [Start] does not exist yet, so it is appended after a blank line.
    ini.SetValue("Start", "Winstart", "1");
    EXPECT_EQ(ini.Text(),
              "; written by another program\n"
              "[Other]\n"
              "; about foo\n"
              "foo = bar\n"
              "\n"
              "[Login]\n"
              "LoginID=new\n"
              "extra=kept\n"
              "garbage line without equals\n"
              "; trailing comment\n"
              "Password=ABCD\n"
              "\n"
              "[Start]\n"
              "Winstart=1\n");
}

TEST(IniFile, KeepsCrLfLineEnds) {
    TIniFile ini("[Login]\r\nLoginID=a\r\n");
    ini.SetValue("Login", "LoginID", "b");
    EXPECT_EQ(ini.Text(), "[Login]\r\nLoginID=b\r\n");
}

TEST(IniFile, ValueWithLineBreaksCannotAddKeys) {
    TIniFile ini;
    // Line breaks in a value become spaces: "\r\n" gives two and "\n" gives one. Because of that,
    // the reread file has a single key and no [Start] section.
    ini.SetValue("Login", "LoginID", "kim\r\n[Start]\nWinstart=1");
    const TIniFile reread(ini.Text());
    EXPECT_EQ(reread.Value("Login", "LoginID"), "kim  [Start] Winstart=1");
    EXPECT_FALSE(reread.Value("Start", "Winstart"));
}

TEST(IniFile, DamageIsBinaryDataOrALastLineCutOff) {
    using namespace std::string_literals;
    const std::string binary = "binary data in it";
    const std::string cutOff = "cut off inside its last line";
    // An empty damage text means the text counts as whole. A last line without its line break is
    // damaged only when it could be cut short inside a section.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"[Login]\nLoginID=kim\n", ""},
        {"[Login]\nLoginID=kim", ""},  // no line break at the end, but a whole line
        {"[Login]\r\nLoginID=kim\r\n", ""},
        {"[Login]\nLoginID=\xEA\xB9\x80\n", ""},  // UTF-8
        {"[Login]\nLoginID=\xB1\xE8\n", ""},      // a Korean code page: text all the same
        {"; note\nodd line\n[Login]\n; last", ""},
        {"LoginI", ""},  // outside any section the line means nothing anyway
        {"[Login]\nLoginID=kim\n[Sta", cutOff},
        {"[Login]\nLoginI", cutOff},
        {"[Login]\nLoginID=kim\n\0\0\0\0"s, binary},
        {"\x00\xff\xfe\x01[Login\x80\n\x7f=\x00\x00"s, binary},
        {"[Login]\nLoginID=k\x1bim\n", binary},
    };
    for (const auto& [text, damage] : cases) {
        EXPECT_EQ(TIniFile::DamageOf(text), damage) << text;
    }

    // Two lines are damaged here. "\0\0" holds binary data, and "[Sta" is a last line cut off, so
    // DropDamagedLines returns 2 and keeps the rest in order.
    TIniFile damaged("; keep\n[Login]\nLoginID=kim\n\0\0\nOther=1\n[Sta"s);
    EXPECT_EQ(damaged.DropDamagedLines(), 2u);
    EXPECT_EQ(damaged.Text(), "; keep\n[Login]\nLoginID=kim\nOther=1\n");
    EXPECT_EQ(TIniFile::DamageOf(damaged.Text()), "");
}

}  // namespace
}  // namespace nuvik
