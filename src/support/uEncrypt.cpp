/*
 * Converts bytes to upper-case hex and back, and scrambles text with a 16-bit rolling key.
 * EncryptText XORs each byte with the key's high byte and advances the key from the result, then
 * writes the bytes as hex. DecryptText parses the hex and repeats the XOR with the same key
 * sequence. The sequence matches because both directions advance the key from the scrambled byte,
 * so the same start key decrypts.
 */
#include "uEncrypt.h"

#include <string>

#include "uErrors.h"

namespace nuvik {

namespace {

constexpr char UpperHexDigits[] = "0123456789ABCDEF";
constexpr std::uint32_t KeyMultiplier = 5882;
constexpr std::uint32_t KeyAddend = 73100;
constexpr int HexDigitBits = 4;
constexpr int KeyHighByteShift = 8;

int HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    return -1;
}

// The key advances with the scrambled byte in both directions, which makes the two directions
// exact inverses for the same start key.
std::uint16_t NextKey(std::uint16_t key, unsigned char scrambled) {
    // The sum is taken in unsigned 32-bit arithmetic, and the cast keeps the low 16 bits.
    return static_cast<std::uint16_t>((key + scrambled) * KeyMultiplier + KeyAddend);
}

unsigned char KeyHighByte(std::uint16_t key) {
    return static_cast<unsigned char>(key >> KeyHighByteShift);
}

}  // namespace

std::string TextToHex(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Byte 0xA7 gives 'A' then '7'.
        hex.push_back(UpperHexDigits[b >> HexDigitBits]);
        hex.push_back(UpperHexDigits[b & 0x0F]);
    }
    return hex;
}

std::string HexToText(std::string_view hex) {
    // A trailing odd digit is ignored: "4A1" gives the single byte 0x4A. Both letter cases are
    // accepted.
    const std::size_t count = hex.size() / 2;
    std::string bytes;
    bytes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            // The message names the pair that failed: "4G" gives "'4G' is not a valid hexadecimal
            // value".
            throw EConvertError("'" + std::string(hex.substr(2 * i, 2)) +
                                "' is not a valid hexadecimal value");
        }
        bytes.push_back(static_cast<char>((high << HexDigitBits) | low));
    }
    return bytes;
}

std::string EncryptText(std::string_view plain, std::uint16_t key) {
    std::string scrambled;
    scrambled.reserve(plain.size());
    for (const char ch : plain) {
        const auto c =
            static_cast<unsigned char>(static_cast<unsigned char>(ch) ^ KeyHighByte(key));
        scrambled.push_back(static_cast<char>(c));
        key = NextKey(key, c);
    }
    return TextToHex(scrambled);
}

std::string DecryptText(std::string_view hex, std::uint16_t key) {
    std::string plain = HexToText(hex);
    for (char& ch : plain) {
        const auto c = static_cast<unsigned char>(ch);
        ch = static_cast<char>(c ^ KeyHighByte(key));
        // The key advances from c, the scrambled byte read before the XOR, matching EncryptText.
        key = NextKey(key, c);
    }
    return plain;
}

}  // namespace nuvik
