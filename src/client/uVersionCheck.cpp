/*
 * Builds the server's version and package URLs, reads the published version from a downloaded
 * file, and runs the controller's check. Timer3Timer calls CheckVersion, which stops the login
 * timers, downloads the file with DownloadVersionFile and compares its version with
 * LoginInfo.AppVersion. On a difference it calls OfferUpdate, which starts the updater detached.
 * The timers come back on at the end unless the check handed over to the updater.
 */
#include "uVersionCheck.h"

#include <system_error>

#include "uClientMain.h"
#include "uFiles.h"
#include "uLoginSession.h"

namespace nuvik {

std::string VersionUrl(std::string_view server) {
    return "http://" + std::string(server) + "/nuvik/lastVersion.txt";
}

std::string UpdatePackageUrl(std::string_view server, std::string_view version) {
    return "http://" + std::string(server) + "/nuvik/update/" + std::string(version) + "/nuvik.zip";
}

std::string UpdaterArgumentText(std::string_view version, std::string_view packageUrl) {
    // For version "1.2" and package URL U the result is ` "1.2"  "U" `, with the quotes and blanks
    // exactly as the header describes.
    return " \"" + std::string(version) + "\"  \"" + std::string(packageUrl) + "\" ";
}

TProcessLaunch UpdaterLaunch(const std::filesystem::path& updater, std::string_view server,
                             std::string_view version) {
    const std::string packageUrl = UpdatePackageUrl(server, version);
    return TProcessLaunch{
        updater, {std::string(version), packageUrl}, UpdaterArgumentText(version, packageUrl)};
}

std::string PublishedVersionFromText(std::string_view text) {
    std::string joined;
    std::size_t start = 0;
    while (start < text.size()) {
        // A line ends at CR, at LF or at CR LF, so "1.2\n" and "1.2\r\n" give the same text.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // A separator goes before every line but the first, even an empty first line: "\n1.2"
        // becomes "\r\n1.2" and then "1.2" after trimming. "1.2\n3" stays "1.2\r\n3", which
        // matches no version.
        if (!joined.empty() || start > 0) {
            joined += "\r\n";
        }
        joined.append(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    return std::string(TrimControls(joined));
}

std::optional<std::string> ReadPublishedVersion(const std::filesystem::path& path) {
    const auto text = ReadFileText(path, kMaxVersionFileBytes);
    if (!text) {
        return std::nullopt;
    }
    std::string version = PublishedVersionFromText(*text);
    // A file holding only blanks or line breaks gives no version, so no update is offered.
    if (version.empty()) {
        return std::nullopt;
    }
    return version;
}

// ---- the controller's version check ----

std::filesystem::path TfrmClient::VersionFilePath() const {
    return TempFolder() / kVersionFileName;
}

std::filesystem::path TfrmClient::UpdaterPath() const {
    return m_platform.Paths.ProgramFolder / kUpdaterFileName;
}

// An updater that cannot write the program folder would only refuse after the receiver has been
// stopped, so it counts as missing.
bool TfrmClient::UpdaterUsable() const {
    std::error_code ec;
    return !m_platform.Paths.ProgramFolderReadOnly && std::filesystem::exists(UpdaterPath(), ec);
}

// The check runs after every load of the main page; once a session is enough for the log.
void TfrmClient::NoteUpdatesFromPackageManager(const std::string& publishedVersion) {
    if (m_packageUpdateNoted) {
        return;
    }
    m_packageUpdateNoted = true;
    WriteLogLine(std::string(kLogPackageManagedPrefix) + publishedVersion +
                 kLogPackageManagedSuffix);
}

void TfrmClient::Timer3Timer() {
    Timer3->SetEnabled(false);
    // Timer3 is already off at this point, so it cannot fire again during a check; this handler
    // turns it back on only to postpone.
    if (m_requestPending) {
        // Due during a pending sign-in: the check comes one interval later.
        Timer3->SetEnabled(true);
        return;
    }
    CheckVersion();
}

bool TfrmClient::DownloadVersionFile() {
    const TPendingRequest pending(m_requestPending);
    try {
        if (!m_platform.Connectivity.IsConnected()) {
            return false;
        }
        // A stale copy must never pass for the server's answer.
        std::error_code ignored;
        // Both steps take an ignored error_code, so a file or folder that is not there does not
        // stop the download.
        std::filesystem::permissions(VersionFilePath(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove(VersionFilePath(), ignored);
        std::filesystem::create_directories(TempFolder(), ignored);  // in case it was removed
        return m_platform.Http.DownloadToFile(VersionUrl(edSvrIP), VersionFilePath());
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmClient::CheckVersion() {
    // The timers stay off through the check and are turned back on below on every path except a
    // hand-over.
    SetLoginTimers(false);
    try {
        Notebook1 = TNotebookPage::tbLogin;
        ShowLoginAlert(kTextCheckingVersion);
        // This lets the waiting text show before the download blocks.
        m_platform.Application.ProcessPendingEvents();
        std::error_code ec;
        if (DownloadVersionFile() && std::filesystem::exists(VersionFilePath(), ec)) {
            if (const auto published = ReadPublishedVersion(VersionFilePath());
                published && *published != LoginInfo.AppVersion) {
                if (UpdaterUsable()) {
                    bool handedOver = false;
                    OfferUpdate(*published, handedOver);
                    if (handedOver) {
                        return;  // the waiting text stays and the timers stay stopped
                    }
                } else if (m_platform.Paths.ProgramFolderReadOnly) {
                    NoteUpdatesFromPackageManager(*published);
                }
            }
        }
        ShowLoginAlert("");
    } catch (const std::exception&) {
        LeaveTopmost();
    }
    SetLoginTimers(true);
}

void TfrmClient::OfferUpdate(const std::string& publishedVersion, bool& handedOver) {
    // Topmost comes back only when the user cancels. After OK the window stays non-topmost while
    // the updater runs.
    m_platform.Window.SetTopmost(false);
    if (!m_platform.Dialogs.AskOkCancel(kTextUpdateQuestion, kCaptionUpdateQuestion)) {
        m_platform.Window.SetTopmost(true);
        return;
    }
    // The receiver is stopped before the updater starts. This is why UpdaterUsable treats an
    // updater that could not write the folder as missing.
    DeactivateReceiverIfListening();
    m_platform.Launcher.LaunchDetached(UpdaterLaunch(UpdaterPath(), edSvrIP, publishedVersion));
    handedOver = true;
}

}  // namespace nuvik
