// Checking every entry of an update package before anything is extracted: each must land inside
// the program folder as a plain file or folder of a sane size, and must not touch the user's own
// files that may live there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "UpdateFailure.h"
#include "ZipArchive.h"

namespace nuvik {

inline constexpr std::uint64_t kMiB = 1024ull * 1024ull;

struct PackageLimits {
    std::uint64_t MaxEntryBytes = 256 * kMiB;
    std::uint64_t MaxTotalBytes = 1024 * kMiB;
    std::uint64_t MaxEntries = 100000;
};

struct PackageEntry {
    std::uint64_t Index = 0;  // position in the archive
    std::string Name;         // relative path, '/'-separated, without a trailing '/'
    bool IsDirectory = false;
    std::uint64_t Size = 0;  // uncompressed size as the archive declares it
    mode_t Mode = 0;         // permission bits to give the extracted file or folder
};

struct PackageContents {
    std::vector<PackageEntry> Entries;  // folders and files, in archive order
    std::uint64_t TotalBytes = 0;
};

// Names at the top of the program folder that belong to the user, not to the program; a package
// must never replace them. Also the prefix of the updater's own working folders.
inline constexpr const char* kSettingsFileName = "Nuvik.ini";
inline constexpr const char* kLogsFolderName = "logs";
inline constexpr const char* kTempFolderName = "Temp";
inline constexpr const char* kDataFolderName = "data";  // kept messages
inline constexpr const char* kWorkFolderPrefix = ".nuvik-update";

// True when a package may carry this top-level name.
bool IsProgramOwnedName(const std::string& topLevelName);

// Fills contents on success; on failure reports the first problem found (Unsafe or Damaged).
StepResult CheckPackage(const ZipArchive& archive, const PackageLimits& limits,
                        PackageContents& contents);

}  // namespace nuvik
