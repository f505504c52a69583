// Where the program's files live. The settings file, "logs", "Temp" and "data" sit beside the
// program when its folder is writable; otherwise (a system-wide install) they go to the XDG
// folders. Resources and the updater are always beside the program.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nuvik {

struct AppPaths {
    std::filesystem::path ProgramFolder;   // folder of the running executable
    std::filesystem::path SettingsFolder;  // holds "Nuvik.ini"
    std::filesystem::path LogFolder;       // the "logs" folder
    std::filesystem::path TempFolder;      // the "Temp" folder
    std::filesystem::path DataFolder;      // the user's kept data (the message history)

    std::filesystem::path SettingsFile() const { return SettingsFolder / "Nuvik.ini"; }
    std::filesystem::path ResourcesFolder() const { return ProgramFolder / "resources"; }
    std::filesystem::path HistoryFile() const { return DataFolder / "messages.db"; }
};

// Reads an environment variable; empty optional when unset. Injectable for tests.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The folder of /proc/self/exe.
std::filesystem::path ExecutableFolder();

// True when a file can be created in folder (tried, not guessed from permission bits).
bool IsFolderWritable(const std::filesystem::path& folder);

// Decides the folders for a program living in programFolder. env defaults to the real environment.
// Only decides: creating the folders is left to the code that writes into them.
AppPaths ResolveAppPaths(const std::filesystem::path& programFolder, const EnvLookup& env = {});

// The same decision with the writability of programFolder already known: beside the program when
// besideProgram, else the XDG folders ($XDG_CONFIG_HOME, $XDG_STATE_HOME, $XDG_CACHE_HOME,
// $XDG_DATA_HOME, each falling back to its default under $HOME when unset, empty or relative).
AppPaths AppPathsFor(const std::filesystem::path& programFolder, bool besideProgram,
                     const EnvLookup& env = {});

// The paths of this process, resolved once on first use. A copy, so that SetAppPaths on another
// thread cannot pull the value from under a reader.
AppPaths GetAppPaths();
// Replaces the process's paths (start-up code and tests).
void SetAppPaths(AppPaths paths);

}  // namespace nuvik
