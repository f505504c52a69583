// Recording the installed version in the settings file, so that the next version check finds
// nothing to do. Every other line of the file is kept.
#pragma once

#include <filesystem>
#include <string>

#include "UpdateFailure.h"

namespace nuvik {

inline constexpr const char* kVersionSection = "Application";
inline constexpr const char* kVersionKey = "Version";

// Sets Version in section Application and replaces the file atomically: on failure the previous
// file stays whole.
StepResult RecordVersion(const std::filesystem::path& settingsFile, const std::string& version);

}  // namespace nuvik
