// One update from start to end: check the folder, download and verify the package, check and
// unpack it, end the client, replace the files, record the version, start the client again.
// Whatever fails, the program folder is left as it was and a running client is started again, as
// after a success.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ChecksumFetch.h"
#include "ClientControl.h"
#include "Installer.h"
#include "PackageCheck.h"
#include "UpdateFailure.h"
#include "uPaths.h"

namespace nuvik {

enum class UpdateStep {
    CheckFolder,
    Download,
    CheckPackage,
    Unpack,
    StopClient,
    Install,
    RecordVersion,
    RestartClient,
    Finished,
};

// The Korean label of a step, for the progress window.
const char* StepText(UpdateStep step);

// step, its label, and how far the whole run is (0 to 1).
using UpdateProgress = std::function<void(UpdateStep step, std::string_view text, double fraction)>;

struct UpdateRequest {
    std::string Version;     // the published version, recorded on success
    std::string PackageUrl;  // http(s) address of nuvik.zip
};

struct UpdateEnvironment {
    AppPaths Paths;
    IClientControl* Client = nullptr;
    std::function<bool(const std::filesystem::path&)> IsWritable = IsFolderWritable;
    RenameFunction Rename = RenamePath;
    PackageLimits Limits;
    HttpTimeouts Timeouts;
    std::chrono::milliseconds ClientQuitTimeout = kClientQuitTimeout;
};

struct UpdateResult {
    bool Succeeded = false;
    UpdateFailure Failure = UpdateFailure::Internal;  // meaningful when !Succeeded
    std::string UserMessage;                          // one Korean sentence
    std::string LogReason;                            // what went wrong, for the log
};

// Versions are short words such as "3.0.1"; anything else is refused before it reaches a file.
bool IsAcceptableVersion(std::string_view version);

class UpdateRun {
public:
    UpdateRun(UpdateEnvironment environment, UpdateProgress progress = {});

    UpdateResult Run(const UpdateRequest& request);

private:
    StepResult RunSteps(const UpdateRequest& request);
    StepResult DownloadAndCheck(const UpdateRequest& request, const std::filesystem::path& package,
                                Installer& installer);
    StepResult StopClient();
    StepResult InstallAndRecord(const UpdateRequest& request, Installer& installer);
    void RestartClientIfStopped();
    void RestartClientAfterFailure(UpdateFailure failure);
    void Report(UpdateStep step, double fraction);
    FractionCallback Within(UpdateStep step, double from, double to);

    UpdateEnvironment m_env;
    UpdateProgress m_progress;
    bool m_clientStopped = false;
};

}  // namespace nuvik
