// Downloading the update package and, when its server publishes one, checking it against the
// SHA-256 checksum at the package address + ".sha256".
#pragma once

#include <filesystem>
#include <string>

#include "ChecksumFetch.h"
#include "UpdateFailure.h"

namespace nuvik {

inline constexpr const char* kChecksumSuffix = ".sha256";

// Downloads url into target (replacing any file there). On failure no file is left at target.
StepResult DownloadPackage(const std::string& url, const std::filesystem::path& target,
                           const HttpTimeouts& timeouts = {});

}  // namespace nuvik
