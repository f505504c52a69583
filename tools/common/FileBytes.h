// Reading a whole file as bytes, for the small files the tools serve and send.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nuvik {

// The file's bytes, or nothing when it is not a readable regular file.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

}  // namespace nuvik
