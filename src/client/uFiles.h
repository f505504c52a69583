// Reading a whole file, and replacing a file so that readers see either the old file or the new
// one, whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nuvik {

// Writes content to a temporary file beside path, flushes it to disk and renames it over path.
// Creates the folder when missing. Throws Exception "Unable to write to <path>" on failure, leaving
// any previous file at path untouched.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

// The bytes of the file at path; nothing when it cannot be read or is larger than maxBytes.
std::optional<std::string> ReadFileText(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace nuvik
