/*
 * Checks how the program's folders are resolved, with HOME and the XDG variables read through an
 * injected lookup instead of the real environment. ResolveAppPaths probes whether the program
 * folder can be written and looks for an installed resource layout. If the folder is writable and
 * not a system install, settings, logs, Temp and data stay beside the program. Otherwise they move
 * to per-user XDG folders under nuvik. AppPathsFor takes that choice as a flag, so the fallback
 * rules are checked without touching disk. The process-wide paths read by GetAppPaths can be
 * swapped with SetAppPaths and are put back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "uPaths.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;

// The map is moved into the lambda, so the lookup outlives the caller's map. A missing name gives
// nullopt, unlike a present empty value, a difference the "empty" case depends on.
EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        if (auto it = vars.find(name); it != vars.end()) {
            return it->second;
        }
        return std::nullopt;
    };
}

TEST(Paths, ExecutableFolderHoldsTheRunningProgram) {
    EXPECT_TRUE(fs::exists(ExecutableFolder() / "nuvik_unit_tests"));
}

TEST(Paths, WritableFolderIsProbedAndLeftClean) {
    test::TempFolder temp;
    EXPECT_TRUE(IsFolderWritable(temp.Path()));
    // The writability probe must leave nothing behind in the folder it tested.
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST(Paths, MissingFolderOrFileIsNotWritable) {
    test::TempFolder temp;
    const fs::path file = temp.Path() / "plain.txt";
    // The temporary ofstream writes "x" and closes at the end of the statement, so a regular file
    // exists before it is probed.
    std::ofstream(file) << "x";
    EXPECT_FALSE(IsFolderWritable(temp.Path() / "missing"));
    EXPECT_FALSE(IsFolderWritable(file));
    // A folder that does not exist, a regular file and the empty path are all reported as not
    // writable.
    EXPECT_FALSE(IsFolderWritable(""));
}

TEST(Paths, WritableProgramFolderKeepsEverythingBesideProgram) {
    test::TempFolder temp;
    const AppPaths paths = ResolveAppPaths(temp.Path(), FakeEnv({{"HOME", "/home/u"}}));
    EXPECT_EQ(paths.ProgramFolder, temp.Path());
    EXPECT_EQ(paths.SettingsFile(), temp.Path() / "Nuvik.ini");
    EXPECT_EQ(paths.LogFolder, temp.Path() / "logs");
    EXPECT_EQ(paths.TempFolder, temp.Path() / "Temp");
    EXPECT_EQ(paths.HistoryFile(), temp.Path() / "data" / "messages.db");
    EXPECT_EQ(paths.ResourcesFolder(), temp.Path() / "resources");
    EXPECT_FALSE(paths.ProgramFolderReadOnly);
}

TEST(Paths, UnwritableProgramFolderUsesXdgFolders) {
    test::TempFolder temp;
    const fs::path missing = temp.Path() / "not-there";
    const AppPaths paths =
        ResolveAppPaths(missing, FakeEnv({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}));
    EXPECT_EQ(paths.ProgramFolder, missing);
    EXPECT_EQ(paths.SettingsFile(), fs::path("/cfg/nuvik/Nuvik.ini"));
    EXPECT_EQ(paths.LogFolder, fs::path("/home/u/.local/state/nuvik/logs"));
    EXPECT_EQ(paths.TempFolder, fs::path("/home/u/.cache/nuvik/Temp"));
    EXPECT_EQ(paths.HistoryFile(), fs::path("/home/u/.local/share/nuvik/messages.db"));
    // Resources never move.
    EXPECT_EQ(paths.ResourcesFolder(), missing / "resources");
    EXPECT_TRUE(paths.ProgramFolderReadOnly);
}

// The two ways the program is installed, laid out in a temporary folder: a program folder with
// its resources beside it, and a system install with them under share/.
TEST(Paths, ResourcesAreFoundBesideTheProgramOrInTheSystemLayout) {
    struct Case {
        const char* name;
        const char* program;                   // the program's folder, relative to the root
        std::vector<const char*> folders;      // created under the root
        const char* resources;                 // expected, relative to the root
        bool readOnly;
        bool settingsBeside;
    };
    // A program folder like usr/lib/zr-nuvik finds usr/share/zr-nuvik, the share folder named
    // after it, and the trailing separator makes no difference. A resources folder beside the
    // program wins over that layout. With neither present, the result still points beside the
    // program. Only the share layout counts as read-only, even inside a writable temporary folder.
    const Case cases[] = {
        {"program folder", "opt/nuvik", {"opt/nuvik/resources"}, "opt/nuvik/resources", false,
         true},
        {"system install", "usr/lib/zr-nuvik", {"usr/lib/zr-nuvik", "usr/share/zr-nuvik"},
         "usr/share/zr-nuvik", true, false},
        {"system install, trailing separator", "usr/lib/zr-nuvik/",
         {"usr/lib/zr-nuvik", "usr/share/zr-nuvik"}, "usr/share/zr-nuvik", true, false},
        {"resources beside win",
         "usr/lib/zr-nuvik",
         {"usr/lib/zr-nuvik/resources", "usr/share/zr-nuvik"},
         "usr/lib/zr-nuvik/resources",
         false,
         true},
        {"neither", "opt/nuvik", {"opt/nuvik"}, "opt/nuvik/resources", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder root;
        for (const char* folder : c.folders) {
            fs::create_directories(root.Path() / folder);
        }
        const fs::path program = root.Path() / c.program;
        const AppPaths paths = ResolveAppPaths(program, FakeEnv({{"HOME", "/home/u"}}));
        // Normalised because the trailing-separator case can yield the same folder written
        // differently.
        EXPECT_EQ(paths.ResourcesFolder().lexically_normal(),
                  (root.Path() / c.resources).lexically_normal());
        EXPECT_EQ(paths.ProgramFolderReadOnly, c.readOnly);
        // A system install never writes beside the program, even where it could (as root).
        EXPECT_EQ(paths.SettingsFolder == program, c.settingsBeside);
        if (!c.settingsBeside) {
            EXPECT_EQ(paths.SettingsFile(), fs::path("/home/u/.config/nuvik/Nuvik.ini"));
        }
    }
}

TEST(Paths, XdgVariablesFallBackToHomeDefaults) {
    struct Case {
        const char* name;
        std::optional<std::string> value;  // for each of the three XDG variables
        fs::path settings, logs, temp, data;
    };
    // Only an absolute value is used. Unset, empty and relative values all fall back to the HOME
    // defaults. With "/x", data is /x/nuvik itself, while logs and Temp get their own subfolders.
    const Case cases[] = {
        {"set", "/x", "/x/nuvik", "/x/nuvik/logs", "/x/nuvik/Temp", "/x/nuvik"},
        {"unset", std::nullopt, "/home/u/.config/nuvik", "/home/u/.local/state/nuvik/logs",
         "/home/u/.cache/nuvik/Temp", "/home/u/.local/share/nuvik"},
        {"empty", "", "/home/u/.config/nuvik", "/home/u/.local/state/nuvik/logs",
         "/home/u/.cache/nuvik/Temp", "/home/u/.local/share/nuvik"},
        {"relative", "rel/dir", "/home/u/.config/nuvik", "/home/u/.local/state/nuvik/logs",
         "/home/u/.cache/nuvik/Temp", "/home/u/.local/share/nuvik"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> vars{{"HOME", "/home/u"}};
        if (c.value) {
            for (const char* name :
                 {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
                vars[name] = *c.value;
            }
        }
        const AppPaths paths = AppPathsFor("/opt/nuvik", false, FakeEnv(vars));
        EXPECT_EQ(paths.ProgramFolder, fs::path("/opt/nuvik"));
        EXPECT_EQ(paths.SettingsFolder, c.settings);
        EXPECT_EQ(paths.LogFolder, c.logs);
        EXPECT_EQ(paths.TempFolder, c.temp);
        EXPECT_EQ(paths.DataFolder, c.data);
    }
}

TEST(Paths, UnusableHomeStillGivesAbsoluteFolders) {
    for (const char* home : {"", "relative"}) {
        SCOPED_TRACE(home);
        // Even an empty or relative HOME must yield four absolute folders, so nothing resolves
        // against the working directory.
        const AppPaths paths = AppPathsFor("/opt/nuvik", false, FakeEnv({{"HOME", home}}));
        EXPECT_TRUE(paths.SettingsFolder.is_absolute());
        EXPECT_TRUE(paths.LogFolder.is_absolute());
        EXPECT_TRUE(paths.TempFolder.is_absolute());
        EXPECT_TRUE(paths.DataFolder.is_absolute());
    }
}

TEST(Paths, ProcessPathsCanBeReplaced) {
    const AppPaths saved = GetAppPaths();
    // With the flag true, logs sit beside the given folder, giving /somewhere/logs. The saved
    // paths are restored after a non-fatal EXPECT, so later tests still see the originals.
    AppPaths replaced = AppPathsFor("/somewhere", true);
    SetAppPaths(replaced);
    EXPECT_EQ(GetAppPaths().LogFolder, fs::path("/somewhere/logs"));
    SetAppPaths(saved);
}

}  // namespace
}  // namespace nuvik
