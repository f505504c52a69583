// Where the program's files live. The program is installed in one of two ways:
//  - a program folder: DIR/Nuvik with DIR/resources beside it (`cmake --install --prefix DIR`,
//    scripts/run's out/nuvik, the folder the updater keeps current);
//  - a system install: PREFIX/lib/zr-nuvik/Nuvik with the resources in PREFIX/share/zr-nuvik
//    (the Debian package).
// The settings file, "logs", "Temp" and "data" sit beside the program when it is a program folder the user
// can write; otherwise they go to the XDG folders. The updater is always beside the program.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nuvik {

// The folder beside the program that holds its pages, pictures and sound.
inline constexpr const char* kResourcesFolderName = "resources";
// The package's name: the folder of a system install under lib/ and under share/.
inline constexpr const char* kPackageFolderName = "zr-nuvik";

struct AppPaths {
    std::filesystem::path ProgramFolder;   // folder of the running executable
    std::filesystem::path SettingsFolder;  // holds "Nuvik.ini"
    std::filesystem::path LogFolder;       // the "logs" folder
    std::filesystem::path TempFolder;      // the "Temp" folder
    std::filesystem::path DataFolder;      // the user's kept data (the message history)
    // The pages, pictures and sound of a system install; empty for a program folder, whose
    // resources are beside the program.
    std::filesystem::path SharedResources;
    // The user cannot change the program folder (a system install, or a folder the user may not
    // write): the updater cannot work there and new versions come from the package manager.
    bool ProgramFolderReadOnly = false;

    std::filesystem::path SettingsFile() const { return SettingsFolder / "Nuvik.ini"; }
    std::filesystem::path ResourcesFolder() const {
        return SharedResources.empty() ? ProgramFolder / kResourcesFolderName : SharedResources;
    }
    std::filesystem::path HistoryFile() const { return DataFolder / "messages.db"; }
};

// Reads an environment variable; empty optional when unset. Injectable for tests.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The folder of /proc/self/exe.
std::filesystem::path ExecutableFolder();

// True when a file can be created in folder (tried, not guessed from permission bits).
bool IsFolderWritable(const std::filesystem::path& folder);

// Where a system install keeps its resources: PREFIX/share/zr-nuvik for a program in
// PREFIX/lib/zr-nuvik (whatever the program folder is called).
std::filesystem::path SystemResourcesFolder(const std::filesystem::path& programFolder);

// Decides the folders for a program living in programFolder. A "resources" folder beside the
// program makes it a program folder; failing that, an existing SystemResourcesFolder makes it a
// system install. env defaults to the real environment. Only decides: creating the folders is left
// to the code that writes into them.
AppPaths ResolveAppPaths(const std::filesystem::path& programFolder, const EnvLookup& env = {});

// The same decision for a program folder whose writability is already known: beside the program
// when besideProgram, else the XDG folders ($XDG_CONFIG_HOME, $XDG_STATE_HOME, $XDG_CACHE_HOME,
// $XDG_DATA_HOME, each falling back to its default under $HOME when unset, empty or relative) with the program
// folder read-only.
AppPaths AppPathsFor(const std::filesystem::path& programFolder, bool besideProgram,
                     const EnvLookup& env = {});

// The paths of this process, resolved once on first use. A copy, so that SetAppPaths on another
// thread cannot pull the value from under a reader.
AppPaths GetAppPaths();
// Replaces the process's paths (start-up code and tests).
void SetAppPaths(AppPaths paths);

}  // namespace nuvik
