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
// Creates the folder when missing. Throws Exception "Unable to write to <path> (<reason>)" on
// failure, leaving any previous file at path untouched.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

// A whole file's bytes, or why they could not be read.
struct TFileRead {
    std::optional<std::string> Text;
    std::string Failure;  // "a folder is in its place", "Permission denied", ...; empty when read
};

// Reads the regular file at path when it is at most maxBytes long. A missing file is a failure
// too ("No such file or directory").
TFileRead ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// The bytes of the file at path; nothing when it cannot be read or is larger than maxBytes.
std::optional<std::string> ReadFileText(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace nuvik
