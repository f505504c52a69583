/*
 * Runs one update as a fixed chain of steps: check the request, check the program folder is
 * writable, lock it, download and verify the package, open, check and stage it, stop the client,
 * apply the new files, record the version, then commit or roll back. Each step returns a
 * StepResult and the first failure ends the chain; Run turns it into an UpdateResult and also
 * turns thrown std::exception into Internal. m_clientStopped remembers whether this run ended the
 * client, so that a restart follows a success or most failures. Progress goes through Report, and
 * Within maps a sub-step's own 0–1 progress into its slice of the whole run.
 */
#include "UpdateRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

#include "PackageDownload.h"
#include "VersionRecord.h"
#include "uErrors.h"
#include "uLog.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxVersionLength = 64;
constexpr const char* kPackageFilePrefix = "nuvik-update-";
constexpr const char* kPackageFileSuffix = ".zip";

// Where each step starts in the whole run's fraction.
constexpr double kDownloadStart = 0.02;
constexpr double kCheckStart = 0.40;
constexpr double kUnpackStart = 0.45;
constexpr double kStopStart = 0.65;
constexpr double kInstallStart = 0.70;
constexpr double kRecordStart = 0.95;
constexpr double kRestartStart = 0.98;
// Each step's slice runs to the next start: unpacking spans 0.45 to 0.65, so its half-way point
// 0.5 is reported as 0.55.
constexpr double kWhole = 1.0;

// Two updaters must never work on one folder at once. A lock on the folder itself leaves no file
// behind, and the kernel drops it when the process ends however it ends.
class FolderLock {
public:
    // If the folder cannot be opened m_fd stays negative, TryLock then returns false, and RunSteps
    // reports Busy.
    explicit FolderLock(const fs::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderLock() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock lasts until the
    // destructor closes the descriptor, and O_CLOEXEC keeps programs this process executes from
    // inheriting it.
    bool TryLock() const { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd;
};

// The downloaded package is removed however the run ends.
class RemoveOnExit {
public:
    explicit RemoveOnExit(fs::path path) : m_path(std::move(path)) {}
    ~RemoveOnExit() {
        std::error_code ignored;
        // Errors are ignored, including the case where the package was never created.
        fs::remove(m_path, ignored);
    }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    fs::path m_path;
};

bool IsHttpUrl(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

bool IsVersionChar(char c) {
    // ASCII letters, digits and . - _ +: "3.0.1-beta+2" passes, "3.0 1" does not.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '-' || c == '_' || c == '+';
}

StepResult CheckRequest(const UpdateRequest& request) {
    // The version is checked first, so a request bad in both ways reports the version.
    if (!IsAcceptableVersion(request.Version)) {
        return StepError{UpdateFailure::BadArguments,
                         "unusable version \"" + request.Version + "\""};
    }
    if (!IsHttpUrl(request.PackageUrl)) {
        return StepError{UpdateFailure::BadArguments,
                         "unusable package address \"" + request.PackageUrl + "\""};
    }
    return std::nullopt;
}

}  // namespace

bool IsAcceptableVersion(std::string_view version) {
    // Accepts 1 to 64 characters.
    if (version.empty() || version.size() > kMaxVersionLength) {
        return false;
    }
    for (const char c : version) {
        if (!IsVersionChar(c)) {
            return false;
        }
    }
    return true;
}

const char* StepText(UpdateStep step) {
    switch (step) {
        case UpdateStep::CheckFolder:
            return "프로그램 폴더를 확인하는 중입니다.";
        case UpdateStep::Download:
            return "업데이트 파일을 내려받는 중입니다.";
        case UpdateStep::CheckPackage:
            return "업데이트 파일을 검사하는 중입니다.";
        case UpdateStep::Unpack:
            return "업데이트 파일의 압축을 푸는 중입니다.";
        case UpdateStep::StopClient:
            return "누리보를 종료하는 중입니다.";
        case UpdateStep::Install:
            return "새 파일로 바꾸는 중입니다.";
        case UpdateStep::RecordVersion:
            return "새 버전을 기록하는 중입니다.";
        case UpdateStep::RestartClient:
            return "누리보를 다시 시작하는 중입니다.";
        case UpdateStep::Finished:
            // Finished and any unlisted value share the closing sentence.
            break;
    }
    return "업데이트를 마쳤습니다.";
}

UpdateRun::UpdateRun(UpdateEnvironment environment, UpdateProgress progress)
    : m_env(std::move(environment)), m_progress(std::move(progress)) {}

UpdateResult UpdateRun::Run(const UpdateRequest& request) {
    WriteLog("Update: to version " + request.Version + " from " + request.PackageUrl + " into " +
             m_env.Paths.ProgramFolder.string());
    StepResult failed;
    try {
        failed = RunSteps(request);
    } catch (const std::exception& error) {
        // Only std::exception is turned into a failure here.
        failed = StepError{UpdateFailure::Internal, error.what()};
    }
    UpdateResult result;
    if (failed) {
        result.Failure = failed->Kind;
        result.UserMessage = UserMessageFor(failed->Kind);
        result.LogReason = failed->Reason;
        WriteLog("Update: failed, nothing was changed: " + failed->Reason);
        // The restart is attempted before returning, and no Finished step is reported.
        RestartClientAfterFailure(failed->Kind);
        return result;  // "finished" is a success's last step only
    }
    result.Succeeded = true;
    result.UserMessage = "누리보를 " + request.Version + " 버전으로 업데이트했습니다.";
    WriteLog("Update: version " + request.Version + " is installed");
    // The restart comes before the Finished report, so the last report a caller sees is Finished
    // at 1.0.
    RestartClientIfStopped();
    Report(UpdateStep::Finished, kWhole);
    return result;
}

StepResult UpdateRun::RunSteps(const UpdateRequest& request) {
    if (StepResult bad = CheckRequest(request)) {
        return bad;
    }
    const fs::path& program = m_env.Paths.ProgramFolder;
    Report(UpdateStep::CheckFolder, 0);
    // A system install is the package manager's even where this process could write it (root).
    if (m_env.Paths.ProgramFolderReadOnly || !m_env.IsWritable(program)) {
        return StepError{UpdateFailure::PackageManaged,
                         program.string() +
                             " is not writable: updates come from the package "
                             "manager"};
    }
    // The lock is held from here to the end of RunSteps, through install and version recording.
    FolderLock lock(program);
    if (!lock.TryLock()) {
        return StepError{UpdateFailure::Busy, "another update holds " + program.string()};
    }
    // The process id keeps the package names of different updaters apart, since the lock covers
    // only the program folder and not the temp folder.
    const fs::path package = m_env.Paths.TempFolder /
                             (kPackageFilePrefix + std::to_string(::getpid()) + kPackageFileSuffix);
    // Locals are destroyed in reverse order: the installer first, then the package is removed,
    // then the lock is released.
    RemoveOnExit removePackage(package);
    Installer installer(program, m_env.Rename);
    // Download, checks and staging all happen while the client still runs; it is stopped only once
    // the package is staged.
    if (StepResult failed = DownloadAndCheck(request, package, installer)) {
        return failed;
    }
    if (StepResult failed = StopClient()) {
        return failed;
    }
    return InstallAndRecord(request, installer);
}

StepResult UpdateRun::DownloadAndCheck(const UpdateRequest& request, const fs::path& package,
                                       Installer& installer) {
    Report(UpdateStep::Download, kDownloadStart);
    if (StepResult failed = DownloadPackage(request.PackageUrl, package, m_env.Timeouts)) {
        return failed;
    }
    WriteLog("Update: downloaded " + request.PackageUrl);
    Report(UpdateStep::CheckPackage, kCheckStart);
    // The optional lets the archive's constructor be caught in a narrow try while the archive
    // stays alive for the rest of the function.
    std::optional<ZipArchive> archive;
    try {
        archive.emplace(package);
    } catch (const Exception& error) {
        return StepError{UpdateFailure::Damaged, error.what()};
    }
    PackageContents contents;
    // contents is filled only on success, and Stage relies on it.
    if (StepResult bad = CheckPackage(*archive, m_env.Limits, contents)) {
        return bad;
    }
    WriteLog("Update: the package holds " + std::to_string(contents.Entries.size()) + " entries, " +
             std::to_string(contents.TotalBytes) + " bytes, all safe");
    Report(UpdateStep::Unpack, kUnpackStart);
    if (StepResult failed = installer.Stage(*archive, contents,
                                            Within(UpdateStep::Unpack, kUnpackStart, kStopStart))) {
        return failed;
    }
    WriteLog("Update: unpacked into a work folder");
    return std::nullopt;
}

StepResult UpdateRun::StopClient() {
    Report(UpdateStep::StopClient, kStopStart);
    // Without client control this counts as success, but m_clientStopped stays false, so nothing
    // is restarted later.
    if (!m_env.Client) {
        return std::nullopt;
    }
    if (!m_env.Client->RequestQuit()) {
        return StepError{UpdateFailure::ClientRunning, "cannot ask the client to end"};
    }
    // Both failures are ClientRunning, which RestartClientAfterFailure deliberately leaves alone.
    if (!m_env.Client->WaitGone(m_env.ClientQuitTimeout)) {
        return StepError{UpdateFailure::ClientRunning,
                         "the client still runs after " +
                             std::to_string(m_env.ClientQuitTimeout.count()) + " ms"};
    }
    // Set only once the client is confirmed gone; this is what later allows a restart.
    m_clientStopped = true;
    WriteLog("Update: the client has ended");
    return std::nullopt;
}

StepResult UpdateRun::InstallAndRecord(const UpdateRequest& request, Installer& installer) {
    Report(UpdateStep::Install, kInstallStart);
    // Apply's own progress is mapped into 0.70–0.95: half done reports 0.825.
    if (StepResult failed =
            installer.Apply(Within(UpdateStep::Install, kInstallStart, kRecordStart))) {
        return failed;
    }
    WriteLog("Update: the new files are in place");
    Report(UpdateStep::RecordVersion, kRecordStart);
    // The version is the commit point: until it is recorded the previous files can come back.
    if (StepResult failed = RecordVersion(m_env.Paths.SettingsFile(), request.Version)) {
        // Rollback runs only when the new files are in place but the version could not be
        // recorded; Commit follows a recorded version.
        installer.Rollback();
        return failed;
    }
    installer.Commit();
    WriteLog("Update: recorded version " + request.Version + " in " +
             m_env.Paths.SettingsFile().string());
    return std::nullopt;
}

void UpdateRun::RestartClientIfStopped() {
    // Nothing happens without client control or when this run did not end the client.
    if (!m_clientStopped || !m_env.Client) {
        return;
    }
    Report(UpdateStep::RestartClient, kRestartStart);
    // A failed restart is only logged: the run's result is already decided.
    try {
        WriteLog(m_env.Client->Restart() ? "Update: started the client again"
                                         : "Update: no client was running, none is started");
    } catch (const std::exception& error) {
        WriteLog(std::string("Update: cannot start the client again: ") + error.what());
    }
    // Cleared so that a second call does nothing.
    m_clientStopped = false;
}

// The client stopped its receiver before it started the updater and waits, signed out, for the
// restart that a success brings. A failure restarts it all the same, so that its automatic sign-in
// resumes. Two cases leave it alone: another update holds the folder and restarts the client when
// it is done, and a client that did not end cannot be started again.
void UpdateRun::RestartClientAfterFailure(UpdateFailure failure) {
    if (failure == UpdateFailure::Busy || failure == UpdateFailure::ClientRunning) {
        return;
    }
    // If the failure came before StopClient ran, the client is ended now by the same
    // request-and-wait, so that it can be started fresh; if it will not end, no restart is tried.
    if (!m_clientStopped) {
        try {
            if (StepResult notEnded = StopClient()) {
                WriteLog("Update: cannot start the client again: " + notEnded->Reason);
                return;
            }
        } catch (const std::exception& error) {
            WriteLog(std::string("Update: cannot start the client again: ") + error.what());
            return;
        }
    }
    RestartClientIfStopped();
}

void UpdateRun::Report(UpdateStep step, double fraction) {
    // Progress is optional; an empty callback skips reporting.
    if (m_progress) {
        m_progress(step, StepText(step), fraction);
    }
}

FractionCallback UpdateRun::Within(UpdateStep step, double from, double to) {
    // The callback captures this and must not outlive the run. From 0.70 to 0.95, part 0.4 reports
    // 0.80.
    return [this, step, from, to](double part) { Report(step, from + (to - from) * part); };
}

}  // namespace nuvik
