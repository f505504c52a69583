/*
 * Tests writing and removing a desktop autostart entry in a given folder, the quoting of the
 * program path in its Exec value, and the failure when the folder cannot be made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempFolder.h"
#include "uAutostartXdg.h"

namespace nuvik {
namespace {

// Reads the whole file into one string; a file that cannot be opened gives an empty string.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Autostart, WritesADesktopEntryRunningTheProgramWithoutArguments) {
    test::TempFolder temp;
    XdgAutostartEntry entry(temp.Path() / "autostart");
    entry.Write("/opt/nuvik/nuvik");
    EXPECT_EQ(ReadText(temp.Path() / "autostart" / "zr-nuvik.desktop"),
              "[Desktop Entry]\nType=Application\nName=ZR Nuvik\nExec=/opt/nuvik/nuvik\n");
    entry.Remove();
    EXPECT_FALSE(std::filesystem::exists(entry.FilePath()));
    EXPECT_NO_THROW(entry.Remove());  // a missing entry is not an error
}

TEST(Autostart, ExecValueQuotesAndEscapesOddPaths) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // These are C++ literals, so "\\\\" is two backslashes: a space, dollar or double quote wraps
    // the path in double quotes, dollar and quote get two backslashes, and a percent sign is
    // doubled.
    const Case cases[] = {
        {"/opt/nuvik/nuvik", "/opt/nuvik/nuvik"},
        {"/home/u/My Apps/nuvik", "\"/home/u/My Apps/nuvik\""},
        {"/home/u/$x/nuvik", "\"/home/u/\\\\$x/nuvik\""},
        {"/home/u/100%/nuvik", "/home/u/100%%/nuvik"},
        {"/home/u/a\"b/nuvik", "\"/home/u/a\\\\\"b/nuvik\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopExecValue(c.path), c.exec) << c.path;
    }
}

TEST(Autostart, WriteIntoAnUnwritablePlaceThrows) {
    test::TempFolder temp;
    std::ofstream(temp.Path() / "file") << "x";
    // A regular file stands where the folder should go, so nothing can be created beneath it.
    XdgAutostartEntry entry(temp.Path() / "file" / "autostart");
    EXPECT_ANY_THROW(entry.Write("/opt/nuvik/nuvik"));
}

}  // namespace
}  // namespace nuvik
