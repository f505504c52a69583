// GUI test program: needs an X display (the wrapper script provides one) and keeps the log in a
// temporary folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "uPaths.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "No X display: run through tests/gui/virtual-session.sh\n");
        return 1;
    }
    char pattern[] = "/tmp/nuvik-gui-logs.XXXXXX";
    const char* scratch = g_mkdtemp(pattern);
    if (!scratch) {
        return 1;
    }
    nuvik::AppPaths paths;
    paths.ProgramFolder = scratch;
    paths.SettingsFolder = scratch;
    paths.LogFolder = std::filesystem::path(scratch) / "logs";
    paths.TempFolder = std::filesystem::path(scratch) / "Temp";
    nuvik::SetAppPaths(paths);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return result;
}
