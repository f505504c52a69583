// SHA-256 digests as lower-case hexadecimal text, for checking a downloaded package against the
// checksum its server publishes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nuvik {

inline constexpr std::size_t kSha256HexLength = 64;

std::string Sha256Hex(std::string_view bytes);

// The digest of the file's content; nothing when the file cannot be read.
std::optional<std::string> Sha256HexOfFile(const std::filesystem::path& path);

// The first blank-separated word of a checksum file ("<hex>  nuvik.zip"), lower-cased, when it is
// 64 hexadecimal digits; nothing otherwise.
std::optional<std::string> ParseChecksumText(std::string_view text);

}  // namespace nuvik
