// One instance per user and display without a session bus: where the lock lives, what the lock
// file must be, and what a start decides from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "uSingleInstance.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;

// Each case passes a runtime folder, a display name and user id 1000. The display becomes part of
// the file name with ':' and '/' turned into '_', so ":0" gives "nuvik-_0.lock" and "../../etc/x"
// stays inside the folder as "nuvik-.._.._etc_x.lock". An empty display gives "nodisplay". An
// absent, empty or relative runtime folder falls back to /tmp, and the user id is then part of the
// name, as in "/tmp/nuvik-1000-_1.lock".
TEST(InstanceLockPath, RuntimeFolderOrTmpWithTheUserId) {
    const struct {
        std::optional<std::string_view> runtimeDir;
        std::string_view display;
        const char* expected;
    } cases[] = {
        {"/run/user/1000", ":0", "/run/user/1000/nuvik-_0.lock"},
        {"/run/user/1000", "localhost:10.0", "/run/user/1000/nuvik-localhost_10.0.lock"},
        {"/run/user/1000", "../../etc/x", "/run/user/1000/nuvik-.._.._etc_x.lock"},
        {"/run/user/1000", "", "/run/user/1000/nuvik-nodisplay.lock"},
        {std::nullopt, ":1", "/tmp/nuvik-1000-_1.lock"},
        {"", ":1", "/tmp/nuvik-1000-_1.lock"},
        {"relative/dir", ":1", "/tmp/nuvik-1000-_1.lock"},  // not a usable runtime folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstanceLockPath(c.runtimeDir, c.display, 1000), fs::path(c.expected))
            << c.display;
    }
}

// Each test gets a fresh temporary folder. Lock() is the file name the display ":0" maps to inside
// that folder.
class InstanceLockTest : public ::testing::Test {
protected:
    fs::path Lock() const { return m_dir.Path() / "nuvik-_0.lock"; }
    test::TempFolder m_dir;
};

// The first holder must get the lock and a file of mode 0600. A second, separately opened lock
// must be refused and hold nothing. Once both go out of scope the file remains, but a new lock is
// acquired, so a leftover file alone never blocks a start.
TEST_F(InstanceLockTest, OneHolderAtATimeAndNothingStaleAfterwards) {
    {
        TInstanceLock first;
        ASSERT_EQ(first.Acquire(Lock()), TLockResult::Acquired) << first.Reason();
        // Masking with perms::all keeps only permission bits, so this compares exactly owner read
        // and write.
        EXPECT_EQ(fs::status(Lock()).permissions() & fs::perms::all, fs::perms::owner_read |
                                                                        fs::perms::owner_write);
        TInstanceLock second;  // a separate open file, as another process has
        EXPECT_EQ(second.Acquire(Lock()), TLockResult::HeldByAnother);
        EXPECT_FALSE(second.Held());
    }
    // The holder is gone (as after a crash): the file is still there, the lock is not.
    ASSERT_TRUE(fs::exists(Lock()));
    TInstanceLock next;
    EXPECT_EQ(next.Acquire(Lock()), TLockResult::Acquired) << next.Reason();
}

// Builds four paths that Acquire must refuse: a symlink to a private file, a regular file that
// others can read, a directory, and a path whose parent folder does not exist.
TEST_F(InstanceLockTest, RefusesFilesThatAreNotPrivateToTheUser) {
    const fs::path target = m_dir.Path() / "elsewhere";
    std::ofstream(target) << "x";
    // The symlink target is made private, so link.lock is refused for being a link and not for its
    // target's mode.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, m_dir.Path() / "link.lock");
    std::ofstream(m_dir.Path() / "shared.lock") << "";
    fs::permissions(m_dir.Path() / "shared.lock", fs::perms::owner_all | fs::perms::others_read);
    fs::create_directory(m_dir.Path() / "folder.lock");

    for (const char* name : {"link.lock", "shared.lock", "folder.lock", "missing/dir.lock"}) {
        TInstanceLock lock;
        EXPECT_EQ(lock.Acquire(m_dir.Path() / name), TLockResult::Unavailable) << name;
        EXPECT_FALSE(lock.Held()) << name;
        // The reason must contain the refused path, so the logged text shows which file was the
        // problem.
        EXPECT_NE(lock.Reason().find(name), std::string::npos) << lock.Reason();
    }
}

TEST_F(InstanceLockTest, ProgramsStartedLaterDoNotInheritTheLock) {
    TInstanceLock lock;
    ASSERT_EQ(lock.Acquire(Lock()), TLockResult::Acquired);
    // A child that execs keeps no descriptor of the lock, so it cannot keep it held.
    const std::string command = "ls -l /proc/self/fd | grep -c " + Lock().filename().string();
    // The shell started here is an exec'd child. It lists its own descriptors and counts the lines
    // that mention the lock file's name.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char count[16] = {};
    ASSERT_NE(std::fgets(count, sizeof(count), pipe), nullptr);
    ::pclose(pipe);
    // grep -c prints the count followed by a newline. A lock descriptor that survived exec would
    // appear in /proc/self/fd and make the count non-zero.
    EXPECT_EQ(std::string(count), "0\n");
}

// Acquired runs alone and logs nothing, with or without hand-over arguments. HeldByAnother tells
// the user and, with hand-over arguments, also logs that hand-over needs a session bus.
// Unavailable runs unguarded and logs the reason that was passed in ("why").
TEST(StartWithoutBus, DecisionForEachLockResult) {
    const std::vector<std::string> plain{"Nuvik"};
    const std::vector<std::string> handOver{"Nuvik", "autoStart", "x"};
    const struct {
        TLockResult lock;
        const std::vector<std::string>* args;
        TStartAction action;
        const char* logStart;  // empty: nothing logged
    } cases[] = {
        {TLockResult::Acquired, &plain, TStartAction::RunAlone, ""},
        {TLockResult::Acquired, &handOver, TStartAction::RunAlone, ""},
        {TLockResult::HeldByAnother, &plain, TStartAction::TellAlreadyRunning, ""},
        {TLockResult::HeldByAnother, &handOver, TStartAction::TellAlreadyRunning,
         "Hand-over unavailable without a session bus"},
        {TLockResult::Unavailable, &plain, TStartAction::RunUnguarded,
         "No single-instance lock, running without the check: why"},
    };
    for (const auto& c : cases) {
        const TStartDecision decision = DecideStartWithoutBus(c.lock, "why", *c.args);
        EXPECT_EQ(decision.Action, c.action);
        // rfind(prefix, 0) == 0 tests that LogLine starts with logStart. An empty logStart always
        // matches, so the next check separately requires an empty line for an empty expectation.
        EXPECT_EQ(decision.LogLine.rfind(c.logStart, 0), 0u) << decision.LogLine;
        EXPECT_EQ(decision.LogLine.empty(), std::string(c.logStart).empty()) << decision.LogLine;
    }
}

}  // namespace
}  // namespace nuvik
