/*
 * Works out which folders the program reads and writes, from where the executable sits, whether
 * that folder can be written and the XDG environment variables. ResolveAppPaths chooses between a
 * program folder with resources beside it, a system install with a shared resources folder, and
 * the XDG layout. AppPathsFor fills in the folders once that choice is made. GetAppPaths resolves
 * once per process and caches the result under a mutex, SetAppPaths can replace it, and both work
 * on copies.
 */
#include "uPaths.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace nuvik {

namespace fs = std::filesystem;

namespace {

constexpr char AppFolderName[] = "nuvik";
constexpr char SharedDataFolderName[] = "share";
constexpr char LogFolderName[] = "logs";
constexpr char TempFolderName[] = "Temp";
constexpr char DataFolderName[] = "data";
constexpr char ProbeFilePrefix[] = ".nuvik-write-probe-";
constexpr std::size_t PasswdBufferSize = 16384;

// A set but empty variable gives an empty string, which AbsoluteFolderFromEnv treats as unset.
std::optional<std::string> RealEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

// An absolute folder from the environment, or nothing when unset, empty or relative (relative
// XDG folders are to be ignored).
std::optional<fs::path> AbsoluteFolderFromEnv(const EnvLookup& env, const std::string& name) {
    const std::optional<std::string> value = env(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    fs::path folder(*value);
    if (!folder.is_absolute()) {
        return std::nullopt;
    }
    return folder;
}

// getpwuid_r points entry's strings into buffer, so buffer must outlive the read of pw_dir. A
// failed lookup, a missing entry or a relative home falls back to the system temp folder.
fs::path HomeFromPasswordDatabase() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(PasswdBufferSize);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return fs::path(found->pw_dir);
    }
    return fs::temp_directory_path();
}

fs::path HomeFolder(const EnvLookup& env) {
    if (auto home = AbsoluteFolderFromEnv(env, "HOME")) {
        return *home;
    }
    return HomeFromPasswordDatabase();
}

// e.g. with XDG_CONFIG_HOME unset and HOME=/home/u, name XDG_CONFIG_HOME and ".config" give
// /home/u/.config.
fs::path XdgFolder(const EnvLookup& env, const std::string& name, const fs::path& homeRelative) {
    if (auto folder = AbsoluteFolderFromEnv(env, name)) {
        return *folder;
    }
    return HomeFolder(env) / homeRelative;
}

// Function-local statics, so they are built on first use whatever the order of static
// initialisation.
std::mutex& AppPathsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<AppPaths>& StoredAppPaths() {
    static std::optional<AppPaths> paths;
    return paths;
}

}  // namespace

fs::path ExecutableFolder() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    // When /proc/self/exe cannot be read the current folder is used instead; if that fails too the
    // result is an empty path.
    if (error || exe.empty()) {
        return fs::current_path(error);
    }
    return exe.parent_path();
}

bool IsFolderWritable(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return false;
    }
    // Unique per process and call, so that two probes never collide.
    static std::atomic<unsigned> probeCounter{0};
    const fs::path probe = folder / (ProbeFilePrefix + std::to_string(getpid()) + "-" +
                                     std::to_string(probeCounter.fetch_add(1)));
    // O_EXCL makes the open fail on an existing name instead of touching someone else's file, so
    // success proves a new file can be created here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    // A failed removal is ignored: the probe was created, so the folder still counts as writable.
    fs::remove(probe, error);
    return true;
}

AppPaths AppPathsFor(const fs::path& programFolder, bool besideProgram, const EnvLookup& env) {
    // An empty env function falls back to the real environment.
    const EnvLookup lookup = env ? env : EnvLookup(RealEnvironment);
    AppPaths paths;
    paths.ProgramFolder = programFolder;
    paths.ProgramFolderReadOnly = !besideProgram;
    if (besideProgram) {
        paths.SettingsFolder = programFolder;
        paths.LogFolder = programFolder / LogFolderName;
        paths.TempFolder = programFolder / TempFolderName;
        paths.DataFolder = programFolder / DataFolderName;
        return paths;
    }
    // e.g. with no XDG variables and HOME=/home/u: settings in /home/u/.config/nuvik, logs in
    // /home/u/.local/state/nuvik/logs, temp in /home/u/.cache/nuvik/Temp, data in
    // /home/u/.local/share/nuvik.
    paths.SettingsFolder = XdgFolder(lookup, "XDG_CONFIG_HOME", ".config") / AppFolderName;
    paths.LogFolder = XdgFolder(lookup, "XDG_STATE_HOME", fs::path(".local") / "state") /
                      AppFolderName / LogFolderName;
    paths.TempFolder =
        XdgFolder(lookup, "XDG_CACHE_HOME", ".cache") / AppFolderName / TempFolderName;
    paths.DataFolder =
        XdgFolder(lookup, "XDG_DATA_HOME", fs::path(".local") / "share") / AppFolderName;
    return paths;
}

fs::path SystemResourcesFolder(const fs::path& programFolder) {
    // e.g. /usr/lib/zr-nuvik/ keeps an empty filename after normalising, is cut to
    // /usr/lib/zr-nuvik, and two parents up plus share/zr-nuvik gives /usr/share/zr-nuvik.
    fs::path folder = programFolder.lexically_normal();
    if (!folder.has_filename()) {
        folder = folder.parent_path();  // a trailing separator
    }
    return folder.parent_path().parent_path() / SharedDataFolderName / kPackageFolderName;
}

AppPaths ResolveAppPaths(const fs::path& programFolder, const EnvLookup& env) {
    std::error_code error;
    // A resources folder beside the program wins even when a shared one also exists.
    if (!fs::is_directory(programFolder / kResourcesFolderName, error)) {
        const fs::path shared = SystemResourcesFolder(programFolder);
        if (fs::is_directory(shared, error)) {
            // Files that the package manager owns are never written, even by root.
            AppPaths paths = AppPathsFor(programFolder, false, env);
            paths.SharedResources = shared;
            return paths;
        }
    }
    // With resources beside the program, or with neither resources folder found, writability alone
    // decides between beside-the-program and the XDG folders.
    return AppPathsFor(programFolder, IsFolderWritable(programFolder), env);
}

AppPaths GetAppPaths() {
    std::lock_guard lock(AppPathsMutex());
    std::optional<AppPaths>& stored = StoredAppPaths();
    // Resolved on the first call while holding the lock, so concurrent first calls resolve only
    // once.
    if (!stored) {
        stored = ResolveAppPaths(ExecutableFolder());
    }
    return *stored;
}

void SetAppPaths(AppPaths paths) {
    std::lock_guard lock(AppPathsMutex());
    StoredAppPaths() = std::move(paths);
}

}  // namespace nuvik
