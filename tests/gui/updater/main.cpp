// The updater's desktop parts: needs a session bus and an X display (tests/gui/virtual-session.sh
// provides both) and keeps the log in a temporary folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>

#include "uPaths.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "No X display: run through tests/gui/virtual-session.sh\n");
        return 1;
    }
    char pattern[] = "/tmp/nuvik-updater-gui.XXXXXX";
    const char* scratch = g_mkdtemp(pattern);
    if (!scratch) {
        return 1;
    }
    const std::filesystem::path folder = scratch;
    nuvik::AppPaths paths;
    paths.ProgramFolder = folder;
    paths.SettingsFolder = folder;
    paths.LogFolder = folder / "logs";
    paths.TempFolder = folder / "Temp";
    nuvik::SetAppPaths(paths);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
