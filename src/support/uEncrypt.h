// The scrambler for the password kept in the settings file: a byte XOR with a 16-bit running key,
// written as upper-case hexadecimal. It hides the password from a casual look, nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nuvik {

inline constexpr std::uint16_t SettingsPasswordKey = 51733;

std::string TextToHex(std::string_view bytes);
// Throws EConvertError when a pair of characters is not hexadecimal; an odd last one is ignored.
std::string HexToText(std::string_view hex);
std::string EncryptText(std::string_view plain, std::uint16_t key);
std::string DecryptText(std::string_view hex, std::uint16_t key);

}  // namespace nuvik
