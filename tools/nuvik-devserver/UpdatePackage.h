// Building an update package from an installed program folder: UPDATE_DIR/VERSION/nuvik.zip and
// its checksum file nuvik.zip.sha256, as the dev server serves them.
#pragma once

#include <filesystem>
#include <string>

namespace nuvik {

inline constexpr const char* kPackageFileName = "nuvik.zip";
inline constexpr const char* kPackageChecksumFileName = "nuvik.zip.sha256";

// A version names one folder under the update folder and nothing else.
bool IsSafeVersionName(const std::string& version);

// Packs every file and folder of programFolder except the user's own (settings file, logs, Temp)
// and symbolic links, keeping the permission bits. Returns the package's path. Throws Exception
// when the folder cannot be read or the package cannot be written; a failed build leaves any
// previous package whole.
std::filesystem::path MakeUpdatePackage(const std::filesystem::path& programFolder,
                                        const std::filesystem::path& updateDir,
                                        const std::string& version);

}  // namespace nuvik
