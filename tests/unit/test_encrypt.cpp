/*
 * Checks two codecs. TextToHex and HexToText turn bytes into upper-case hex pairs and back;
 * HexToText reads either letter case and throws EConvertError on a pair that is not hex.
 * EncryptText and DecryptText scramble each byte with a 16-bit key that moves on after every byte,
 * as the hand-worked vector shows, and return or take that hex text. Round trips are checked over
 * five keys and every length from 1 to 255.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "uEncrypt.h"
#include "uErrors.h"

namespace nuvik {
namespace {

TEST(HexText, EncodesUpperCaseHighNibbleFirst) {
    EXPECT_EQ(TextToHex("abc"), "616263");
    // Each byte gives two upper-case digits, high nibble first, so 0x0F gives "0F" and 0xF0 gives
    // "F0". The explicit length 4 keeps the leading NUL in the input.
    EXPECT_EQ(TextToHex(std::string("\x00\x0f\xf0\xff", 4)), "000FF0FF");
    EXPECT_EQ(TextToHex(""), "");
}

TEST(HexText, DecodesEitherLetterCase) {
    EXPECT_EQ(HexToText("616263"), "abc");
    EXPECT_EQ(HexToText("fFaB"), "\xff\xab");
    EXPECT_EQ(HexToText(""), "");
}

TEST(HexText, IgnoresTrailingOddCharacter) {
    // Only whole pairs are read. "6162F" decodes "61" and "62" and drops the lone "F". A lone "Z"
    // is dropped without being checked, so it does not throw.
    EXPECT_EQ(HexToText("6162F"), "ab");
    EXPECT_EQ(HexToText("Z"), "");
}

TEST(HexText, RejectsNonHexPairWithConversionError) {
    // Each input has at least one pair with a non-hex character: "6G", "G6", "0x", "-1" and " 2"
    // in "61 2".
    for (const char* bad : {"6G", "G6", "61 2", "0x12", "-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(HexToText(bad), EConvertError);
    }
}

TEST(Scrambler, MatchesVectorWorkedOutByHand) {
    // Key 0xCA15: a^CA=AB, key -> 0x9D0C; b^9D=FF, key -> 0x664A; c^66=05.
    EXPECT_EQ(EncryptText("abc", SettingsPasswordKey), "ABFF05");
    EXPECT_EQ(DecryptText("ABFF05", SettingsPasswordKey), "abc");
    EXPECT_EQ(DecryptText("abff05", SettingsPasswordKey), "abc");
}

TEST(Scrambler, EmptyTextGivesEmptyResult) {
    EXPECT_EQ(EncryptText("", SettingsPasswordKey), "");
    EXPECT_EQ(DecryptText("", SettingsPasswordKey), "");
}

TEST(Scrambler, FirstByteDependsOnlyOnHighByteOfKey) {
    // Both keys share the high byte 0xCA, so the first output pair is 'a' XOR 0xCA in both cases.
    EXPECT_EQ(EncryptText("a", 0xCA00).substr(0, 2), EncryptText("a", 0xCAFF).substr(0, 2));
    // Later bytes depend on the whole key.
    EXPECT_NE(EncryptText("aa", 0xCA00).substr(2), EncryptText("aa", 0xCAFF).substr(2));
}

TEST(Scrambler, RoundTripsEveryLengthUpTo255) {
    constexpr std::size_t MaxPasswordLength = 255;
    for (const std::uint16_t key : {std::uint16_t{0}, std::uint16_t{1}, SettingsPasswordKey,
                                    std::uint16_t{0x8000}, std::uint16_t{0xFFFF}}) {
        std::string plain;
        for (std::size_t length = 1; length <= MaxPasswordLength; ++length) {
            // Every byte value shows up, NUL and high bytes included.
            plain.push_back(static_cast<char>((length * 37 + key) & 0xFF));
            const std::string hex = EncryptText(plain, key);
            // Every input byte gives exactly two hex digits, so the length doubles.
            ASSERT_EQ(hex.size(), 2 * length);
            ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
            ASSERT_EQ(DecryptText(hex, key), plain) << "key " << key << " length " << length;
        }
    }
}

TEST(Scrambler, KoreanPasswordRoundTrips) {
    // The password is multi-byte UTF-8; the scrambler works on bytes, so the text must come back
    // byte for byte.
    const std::string password = "비밀번호1234!";
    EXPECT_EQ(DecryptText(EncryptText(password, SettingsPasswordKey), SettingsPasswordKey),
              password);
}

}  // namespace
}  // namespace nuvik
