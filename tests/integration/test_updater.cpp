// The updater end to end against the dev server on loopback: a stand-in client process, a
// temporary program folder, and packages built the way the server publishes them.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DevServer.h"
#include "Sha256.h"
#include "TempFolder.h"
#include "UpdatePackage.h"
#include "UpdateRun.h"
#include "uIniFile.h"

// Drives UpdateRun end to end against a real program folder and server. Each test builds an
// UpdateScene, which lays out an old program folder and a new build, publishes the build as a
// package through a DevServer on loopback, spawns a shell process as the client and points the
// global app paths at its temporary folder. Tests then change the scene's UpdateEnvironment
// (limits, timeouts, rename and writability hooks) or the published files, run the update, and
// check the folder, the recorded launches and the reported steps. ExpectUntouched is the shared
// failure check: it snapshots the folder before the run and requires the same snapshot afterwards.
// The last test runs the built updater program as a child process instead of calling UpdateRun
// directly.
extern char** environ;

namespace nuvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The version that the scene publishes and requests; it also names the folder on the server where
// the package and checksum sit (see Published and Url).
constexpr const char* kNewVersion = "3.0.1";
// Used only as ClientQuitTimeout for the client that ignores TERM, so that run gives up fast.
constexpr auto kShortQuitTimeout = 300ms;
constexpr mode_t kExecutable = 0755;
// Zip external attributes keep the Unix st_mode in their upper 16 bits, so a mode such as S_IFLNK
// | 0777 is shifted left by 16 before it is stored.
constexpr unsigned kUnixModeShift = 16;

// Creates missing parent folders and replaces any existing content. It then sets the mode
// explicitly, so the result does not depend on the umask.
void WriteFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

// Reads the whole file as bytes; a missing file yields an empty string because the stream simply
// fails.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path under folder with its kind, permission bits and content digest.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // symlink_status records a link as a link rather than following it, so its target is never
        // hashed.
        const auto status = entry.symlink_status();
        std::string value = std::to_string(static_cast<int>(status.type())) + " " +
                            std::to_string(static_cast<unsigned>(status.permissions()));
        if (fs::is_regular_file(status)) {
            value += " " + *Sha256HexOfFile(entry.path());
        }
        // Keys are paths relative to folder, so two snapshots compare equal only if no entry was
        // added, removed, retyped, given another mode or rewritten.
        snapshot[entry.path().lexically_relative(folder).string()] = value;
    }
    return snapshot;
}

// Records the restart instead of starting a program.
class RecordingLauncher : public IProcessLauncher {
public:
    // Only stores the request. Tests read Launches() to count restarts and to check which program
    // would have been started.
    void LaunchDetached(const TProcessLaunch& launch) override { m_launches.push_back(launch); }
    const std::vector<TProcessLaunch>& Launches() const { return m_launches; }

private:
    std::vector<TProcessLaunch> m_launches;
};

// A process standing in for the client; killed at the end if still there.
class StandInClient {
public:
    // Runs the script under /bin/sh with the test's environment; the spawned pid is the one
    // ProcessClientControl is told the client has.
    explicit StandInClient(const std::string& script) {
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        EXPECT_EQ(
            posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    }
    // SIGKILL covers clients that the update never ended; waitpid then reaps the child so it does
    // not linger into the next case.
    ~StandInClient() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // Copies are deleted because each copy's destructor would kill and wait on the same pid.
    StandInClient(const StandInClient&) = delete;
    StandInClient& operator=(const StandInClient&) = delete;
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// One archive entry for hand-made packages; UnixMode holds the full st_mode, type bits included,
// so a test can mark an entry as a link or a device.
struct ZipItem {
    std::string Name;
    std::string Content;
    mode_t UnixMode = 0;  // with its type bits; 0 records none
};

// Builds the archive on disk with libzip and returns its bytes. zip_source_buffer gets freeflag 0,
// so libzip borrows Content, and the items must outlive zip_close, where the data is actually
// read. ZIP_FL_ENC_RAW stores names byte for byte, so invalid UTF-8 reaches the archive unchanged.
std::string MakeZip(const fs::path& path, const std::vector<ZipItem>& items) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(archive, nullptr);
    for (const ZipItem& item : items) {
        zip_source_t* source =
            zip_source_buffer(archive, item.Content.data(), item.Content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, item.Name.c_str(), source, ZIP_FL_ENC_RAW);
        EXPECT_GE(index, 0) << item.Name;
        if (item.UnixMode != 0) {
            // The Unix opsys makes readers take the upper bits as a mode; items with mode 0 keep
            // libzip's default attributes.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, item.UnixMode << kUnixModeShift);
        }
    }
    EXPECT_EQ(zip_close(archive), 0);
    return ReadFile(path);
}

// A program folder at version 3.0.0, a package for 3.0.1 on the dev server, and the stand-in
// client that the updater is to end.
class UpdateScene {
public:
    // Member order matters here. m_root, m_client and m_savedPaths are set up before the body
    // runs, so the client process is already running and the caller's AppPaths are saved before
    // SetAppPaths replaces them.
    explicit UpdateScene(const std::string& clientScript = "exec sleep 60")
        : m_client(clientScript), m_savedPaths(GetAppPaths()) {
        WriteFile(Program() / kClientFileName, "old client", kExecutable);
        WriteFile(Program() / "file.txt", "old text");
        WriteFile(Program() / "resources/main.html", "<p>old</p>");
        // A leading comment and extra keys let the success test check that only
        // Application/Version changes and everything else survives.
        WriteFile(Program() / "Nuvik.ini",
                  "; kept\n[Login]\nID=kim\n[Application]\nVersion=3.0.0\nOther=1\n");
        WriteFile(NewBuild() / kClientFileName, "new client", kExecutable);
        WriteFile(NewBuild() / "file.txt", "new text");
        WriteFile(NewBuild() / "resources/main.html", "<p>new</p>");
        WriteFile(NewBuild() / "resources/extra/new.js", "// new");
        WriteFile(NewBuild() / "tool.sh", "#!/bin/sh\n", kExecutable);
        // Publishes the build under Updates() for kNewVersion. Published() and the tests that
        // delete or overwrite the package and checksum rely on those files being there.
        MakeUpdatePackage(NewBuild(), Updates(), kNewVersion);

        AppPaths paths;
        paths.ProgramFolder = Program();
        // Settings live in the program folder, so Nuvik.ini there is the file the update rewrites,
        // and the unsafe-entry test refuses a package that contains it.
        paths.SettingsFolder = Program();
        paths.LogFolder = m_root.Path() / "logs";
        paths.TempFolder = m_root.Path() / "Temp";
        SetAppPaths(paths);
        DevServerConfig config;
        // Port 0 lets the server pick a free port; Url() reads the real one back after start().
        config.port = 0;
        config.updateDir = Updates();
        m_server = std::make_unique<DevServer>(config, [](const std::string&) {});
        m_server->start();
        // The client list always reports the single spawned pid, and restarts go to m_launcher
        // instead of starting a real program.
        m_control = std::make_unique<ProcessClientControl>(
            [pid = m_client.Pid()] { return std::vector<pid_t>{pid}; },
            TProcessLaunch{Program() / kClientFileName, {}, {}}, m_launcher);
        m_env.Paths = GetAppPaths();
        m_env.Client = m_control.get();
    }
    ~UpdateScene() {
        // Stops the server before restoring the paths. Members are then destroyed in reverse
        // order, so the client process is killed before the temporary folder is removed.
        m_server->stop();
        SetAppPaths(m_savedPaths);
    }

    fs::path Program() const { return m_root.Path() / "program"; }
    fs::path NewBuild() const { return m_root.Path() / "build"; }
    fs::path Updates() const { return m_root.Path() / "updates"; }
    // Server-side path of a file published for the new version; writing here changes what the next
    // download sees.
    fs::path Published(const char* name) const { return Updates() / kNewVersion / name; }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(m_server->port()) + "/nuvik/update/" +
               kNewVersion + "/nuvik.zip";
    }
    UpdateEnvironment& Env() { return m_env; }
    const StandInClient& Client() const { return m_client; }
    DevServer& Server() { return *m_server; }
    const RecordingLauncher& Launcher() const { return m_launcher; }

    // Publishes a hand-made package with a matching checksum.
    void PublishZip(const std::vector<ZipItem>& items) {
        const std::string bytes = MakeZip(m_root.Path() / "made.zip", items);
        PublishBytes(bytes);
    }
    void PublishBytes(const std::string& bytes) {
        WriteFile(Published(kPackageFileName), bytes);
        // The digest, two spaces and the file name, in the sha256sum line format.
        WriteFile(Published(kPackageChecksumFileName), Sha256Hex(bytes) + "  nuvik.zip\n");
    }

    // Runs the update, keeping the steps it reports.
    UpdateResult Run() {
        // Every run appends to the same m_steps, so ExpectUntouched can look for Finished among
        // them.
        return UpdateRun(m_env, [this](UpdateStep step, std::string_view, double) {
                   m_steps.push_back(step);
               }).Run(UpdateRequest{kNewVersion, Url()});
    }
    const std::vector<UpdateStep>& Steps() const { return m_steps; }

private:
    test::TempFolder m_root;
    StandInClient m_client;
    AppPaths m_savedPaths;
    std::unique_ptr<DevServer> m_server;
    RecordingLauncher m_launcher;
    std::unique_ptr<ProcessClientControl> m_control;
    UpdateEnvironment m_env;
    std::vector<UpdateStep> m_steps;
};

// True if any entry directly inside the program folder starts with the updater's work-folder
// prefix, that is, if an install left its working folder behind.
bool HasWorkFolder(const fs::path& program) {
    for (const auto& entry : fs::directory_iterator(program)) {
        if (entry.path().filename().string().starts_with(kWorkFolderPrefix)) {
            return true;
        }
    }
    return false;
}

TEST(Updater, GoodUpdateReplacesFilesRecordsVersionAndRestartsTheClient) {
    UpdateScene scene;
    std::vector<UpdateStep> steps;
    const UpdateResult result =
        UpdateRun(scene.Env(), [&](UpdateStep step, std::string_view, double) {
            // Progress may report the same step more than once; keeping only changes makes front
            // and back the first and last distinct steps.
            if (steps.empty() || steps.back() != step) {
                steps.push_back(step);
            }
        }).Run(UpdateRequest{kNewVersion, scene.Url()});

    ASSERT_TRUE(result.Succeeded) << result.LogReason;
    const fs::path program = scene.Program();
    EXPECT_EQ(ReadFile(program / kClientFileName), "new client");
    EXPECT_EQ(ReadFile(program / "file.txt"), "new text");
    EXPECT_EQ(ReadFile(program / "resources/main.html"), "<p>new</p>");
    EXPECT_EQ(ReadFile(program / "resources/extra/new.js"), "// new");
    // The mode comes through the package: tool.sh was executable in the build and must stay so,
    // while file.txt must not gain the bit.
    EXPECT_EQ(fs::status(program / "tool.sh").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    EXPECT_EQ(fs::status(program / "file.txt").permissions() & fs::perms::owner_exec,
              fs::perms::none);

    const TIniFile settings = TIniFile::Load(program / "Nuvik.ini");
    EXPECT_EQ(settings.Value("Application", "Version"), kNewVersion);
    EXPECT_EQ(settings.Value("Login", "ID"), "kim");
    EXPECT_EQ(settings.Value("Application", "Other"), "1");
    EXPECT_TRUE(settings.Text().starts_with("; kept\n"));

    // The updater ended the spawned client, and the restart went to the recording launcher exactly
    // once.
    EXPECT_TRUE(IsProcessGone(scene.Client().Pid()));
    ASSERT_EQ(scene.Launcher().Launches().size(), 1u);
    EXPECT_EQ(scene.Launcher().Launches()[0].Program, program / kClientFileName);
    EXPECT_FALSE(HasWorkFolder(program));
    // The download is staged in TempFolder and must be gone afterwards.
    EXPECT_TRUE(fs::is_empty(scene.Env().Paths.TempFolder));
    EXPECT_EQ(steps.front(), UpdateStep::CheckFolder);
    EXPECT_EQ(steps.back(), UpdateStep::Finished);
}

// Runs the update expecting the failure, and checks what it leaves behind: the program folder
// exactly as it was, no download left over, and the client ended and started again (it waits
// signed out for that), unless clientRestarted says otherwise. A failure never reports the
// finished step, whose text says the update is done.
void ExpectUntouched(UpdateScene& scene, UpdateFailure expected, bool clientRestarted = true) {
    const auto before = Snapshot(scene.Program());
    const UpdateResult result = scene.Run();
    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Failure, expected) << result.LogReason;
    EXPECT_EQ(result.UserMessage, UserMessageFor(expected));
    EXPECT_FALSE(result.LogReason.empty());
    EXPECT_EQ(Snapshot(scene.Program()), before);
    // TempFolder may never have been created if the run fails before downloading.
    EXPECT_TRUE(!fs::exists(scene.Env().Paths.TempFolder) ||
                fs::is_empty(scene.Env().Paths.TempFolder));
    // When the run stops before ending the client, nothing is restarted and the process must still
    // be alive.
    EXPECT_EQ(scene.Launcher().Launches().size(), clientRestarted ? 1u : 0u);
    EXPECT_EQ(IsProcessGone(scene.Client().Pid()), clientRestarted);
    EXPECT_EQ(std::count(scene.Steps().begin(), scene.Steps().end(), UpdateStep::Finished), 0);
}

struct FailureCase {
    const char* Name;
    std::function<void(UpdateScene&)> Arrange;
    UpdateFailure Expected;
};

TEST(Updater, DownloadAndPackageFailuresLeaveTheFolderAsItWas) {
    const std::vector<FailureCase> cases = {
        {"package not found",
         [](UpdateScene& s) {
             fs::remove(s.Published(kPackageFileName));
             fs::remove(s.Published(kPackageChecksumFileName));
         },
         UpdateFailure::Download},
        {"server gone", [](UpdateScene& s) { s.Server().stop(); }, UpdateFailure::Download},
        {"checksum mismatch",
         [](UpdateScene& s) {
             // A well-formed digest that does not match the package.
             WriteFile(s.Published(kPackageChecksumFileName), std::string(64, 'a') + "\n");
         },
         UpdateFailure::Damaged},
        {"checksum file without a digest",
         [](UpdateScene& s) { WriteFile(s.Published(kPackageChecksumFileName), "oops\n"); },
         UpdateFailure::Damaged},
        {"not an archive", [](UpdateScene& s) { s.PublishBytes("this is not a zip file"); },
         UpdateFailure::Damaged},
        {"damaged content",
         [](UpdateScene& s) {
             // A flipped byte inside the stored data passes the directory checks but not the
             // content check while unpacking.
             std::string bytes = ReadFile(s.Published(kPackageFileName));
             const auto at = bytes.find("new text");
             ASSERT_NE(at, std::string::npos);
             // XOR with 0x20 flips ASCII letter case but keeps the length: 'n' (0x6E) becomes 'N'
             // (0x4E), so the stored data reads "New text".
             bytes[at] ^= 0x20;
             s.PublishBytes(bytes);
         },
         UpdateFailure::Damaged},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.Name);
        // Each case gets a fresh scene, so one case's stopped server or changed files cannot leak
        // into the next.
        UpdateScene scene;
        failure.Arrange(scene);
        ExpectUntouched(scene, failure.Expected);
    }
}

TEST(Updater, UnsafeEntriesAreRefusedBeforeAnythingIsTouched) {
    // 2 MiB against the 1 MiB MaxEntryBytes set below, so the oversized entry is twice the limit.
    const std::string big(2 * kMiB, '\0');
    const std::vector<std::pair<const char*, std::vector<ZipItem>>> packages = {
        {"parent folder", {{"file.txt", "x"}, {"../escaped", "x"}}},
        {"parent inside", {{"resources/../../escaped", "x"}}},
        {"absolute path", {{"/tmp/escaped", "x"}}},
        {"backslash", {{"..\\escaped", "x"}}},
        {"symbolic link", {{"file.txt", "/etc/passwd", S_IFLNK | 0777}}},
        {"device", {{"dev", "", S_IFCHR | 0644}}},
        {"oversized", {{"big.bin", big}}},
        {"settings file", {{"Nuvik.ini", "[Application]\nVersion=6\n"}}},
        {"log folder", {{"logs/x.log", "x"}}},
        {"kept messages", {{"data/messages.db", "x"}}},
        {"invalid UTF-8", {{"bad\xff.txt", "x"}}},
        {"file used as folder", {{"a", "x"}, {"a/b", "y"}}},
    };
    for (const auto& [name, items] : packages) {
        SCOPED_TRACE(name);
        UpdateScene scene;
        // Lowered so the oversized case trips the limit without needing a large package.
        scene.Env().Limits.MaxEntryBytes = kMiB;
        scene.PublishZip(items);
        ExpectUntouched(scene, UpdateFailure::Unsafe);
    }
}

TEST(Updater, TotalSizeIsBoundedAsWellAsEachEntry) {
    UpdateScene scene;
    scene.Env().Limits.MaxEntryBytes = kMiB;
    scene.Env().Limits.MaxTotalBytes = kMiB;
    // Each part is kMiB / 2 + 1 bytes, under the 1 MiB per-entry limit, but the two parts together
    // come to kMiB + 2 bytes, over the total limit.
    const std::string part(kMiB / 2 + 1, 'z');
    scene.PublishZip({{"one.bin", part}, {"two.bin", part}});
    ExpectUntouched(scene, UpdateFailure::Unsafe);
}

TEST(Updater, ClientThatDoesNotEndStopsTheUpdate) {
    UpdateScene scene("trap '' TERM; exec sleep 60");  // exec: the ignored TERM carries over
    // The updater gives up on ending the client after this timeout. The client keeps running, so
    // no restart is expected.
    scene.Env().ClientQuitTimeout = kShortQuitTimeout;
    ExpectUntouched(scene, UpdateFailure::ClientRunning, /*clientRestarted=*/false);
}

TEST(Updater, FolderThatIsNotWritableMeansThePackageManagerUpdates) {
    {
        SCOPED_TRACE("not writable");
        UpdateScene scene;
        // Making the writability probe fail is enough; the folder itself stays writable.
        scene.Env().IsWritable = [](const fs::path&) { return false; };
        ExpectUntouched(scene, UpdateFailure::PackageManaged);
    }
    {
        SCOPED_TRACE("a system install, writable as root");
        UpdateScene scene;
        // The folder is writable in the test, yet the read-only flag alone sends the run to the
        // package-manager failure.
        scene.Env().Paths.ProgramFolderReadOnly = true;
        ExpectUntouched(scene, UpdateFailure::PackageManaged);
    }
}

// The update that holds the folder ends the client and starts it again when it is done; a second
// one leaves the client to it.
TEST(Updater, SecondUpdateOfTheSameFolderLeavesTheClientToTheFirst) {
    UpdateScene scene;
    // An exclusive flock held on the program folder makes the update's run find the folder already
    // taken.
    const int folder = ::open(scene.Program().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    // Busy is reported before the client is touched, so the client keeps running and is not
    // restarted.
    ExpectUntouched(scene, UpdateFailure::Busy, /*clientRestarted=*/false);
    ::close(folder);
}

TEST(Updater, FailureWhileInstallingPutsEveryFileBack) {
    struct RenameFault {
        int SucceedingRenames;
        int Error;
        UpdateFailure Expected;
    };
    // The package has 5 files, 3 of them replacing files: 8 renames in all. The first fault comes
    // before anything moved, the last at the final rename, after a new folder was created.
    const std::vector<RenameFault> faults = {
        {0, EACCES, UpdateFailure::NotWritable},
        {3, EIO, UpdateFailure::Internal},
        {6, ENOSPC, UpdateFailure::DiskFull},
        {7, EROFS, UpdateFailure::NotWritable},
    };
    for (const RenameFault& fault : faults) {
        SCOPED_TRACE(fault.SucceedingRenames);
        UpdateScene scene;
        // The counter is shared, so the lambda stored in Env() and any copies of it count the same
        // renames.
        auto renames = std::make_shared<int>(0);
        scene.Env().Rename = [renames, fault](const fs::path& from, const fs::path& to) {
            // The first SucceedingRenames calls go through to the real rename, and every later
            // call through this hook returns fault.Error. For example, with {3, EIO}, calls 0 to 2
            // rename and call 3 fails, which must map to Internal.
            return (*renames)++ < fault.SucceedingRenames ? RenamePath(from, to) : fault.Error;
        };
        ExpectUntouched(scene, fault.Expected);
        // The work folder made for the install must also be removed.
        EXPECT_FALSE(HasWorkFolder(scene.Program()));
    }
}

TEST(Updater, VersionThatIsNotAPlainWordIsRefused) {
    UpdateScene scene;
    const auto before = Snapshot(scene.Program());
    // An empty word, one with a newline and a section header, one with a parent-folder step, and
    // one 65 characters long.
    const std::vector<std::string> versions = {"", "3.0.1\n[Login]", "../3", std::string(65, '1')};
    for (const std::string& version : versions) {
        const UpdateResult result = UpdateRun(scene.Env()).Run({version, scene.Url()});
        EXPECT_EQ(result.Failure, UpdateFailure::BadArguments) << version;
    }
    // A URL that is not HTTP is refused the same way.
    EXPECT_EQ(UpdateRun(scene.Env()).Run({kNewVersion, "file:///etc/passwd"}).Failure,
              UpdateFailure::BadArguments);
    // Every refusal happens before anything in the folder changes.
    EXPECT_EQ(Snapshot(scene.Program()), before);
}

TEST(Updater, PackageWithoutPublishedChecksumIsStillInstalled) {
    UpdateScene scene;
    // Without a checksum file there is no digest to compare against, but the package is still
    // unpacked and installed.
    fs::remove(scene.Published(kPackageChecksumFileName));
    const UpdateResult result = scene.Run();
    ASSERT_TRUE(result.Succeeded) << result.LogReason;
    EXPECT_EQ(ReadFile(scene.Program() / "file.txt"), "new text");
}

// The program itself on the console (no display, no session bus), in a copy of the scene's
// program folder: it says the update is done after a success only, never before a failure.
TEST(UpdaterProgram, SaysTheUpdateIsDoneOnlyAfterASuccess) {
    // Text the program prints and logs on success; the test only looks for it as a substring.
    constexpr const char* kDone = "업데이트를 마쳤습니다";
    struct Case {
        const char* Name;
        std::function<void(UpdateScene&)> Arrange;
        std::optional<UpdateFailure> Failure;
    };
    const std::vector<Case> cases = {
        {"good package", [](UpdateScene&) {}, std::nullopt},
        {"package not found",
         [](UpdateScene& s) {
             fs::remove(s.Published(kPackageFileName));
             fs::remove(s.Published(kPackageChecksumFileName));
         },
         UpdateFailure::Download},
        {"server gone", [](UpdateScene& s) { s.Server().stop(); }, UpdateFailure::Download},
        {"checksum mismatch",
         [](UpdateScene& s) {
             WriteFile(s.Published(kPackageChecksumFileName), std::string(64, 'a') + "\n");
         },
         UpdateFailure::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UpdateScene scene;
        const fs::path updater = scene.Program() / "UpdateNuvik";
        // The built updater is copied into the program folder, so it runs from the folder it
        // updates.
        fs::copy_file(NUVIK_UPDATER_PROGRAM, updater);
        // Taken before Arrange, while the server is still running; the server-gone case stops it.
        const std::string url = scene.Url();
        c.Arrange(scene);
        const fs::path output = scene.Program().parent_path() / "output.txt";
        // Unsetting the display variables and pointing the session bus at a missing socket keeps
        // the program on the console. Output and errors go to one file.
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent '" +
            updater.string() + "' " + kNewVersion + " '" + url + "' >'" + output.string() +
            "' 2>&1";
        const int status = std::system(command.c_str());
        // Exit status is 1 on a failure and 0 on success; both the printed output and every log
        // file are checked.
        ASSERT_TRUE(WIFEXITED(status));
        const std::string printed = ReadFile(output);
        std::string logged;
        // The separate program does not see SetAppPaths, so its logs are looked for under the
        // program folder it runs from.
        for (const auto& entry : fs::directory_iterator(scene.Program() / "logs")) {
            logged += ReadFile(entry.path());
        }
        EXPECT_EQ(WEXITSTATUS(status), c.Failure ? 1 : 0) << printed;
        EXPECT_EQ(printed.find(kDone) != std::string::npos, !c.Failure) << printed;
        EXPECT_EQ(logged.find(kDone) != std::string::npos, !c.Failure) << logged;
        if (c.Failure) {
            EXPECT_NE(printed.find(UserMessageFor(*c.Failure)), std::string::npos) << printed;
        }
    }
}

}  // namespace
}  // namespace nuvik
