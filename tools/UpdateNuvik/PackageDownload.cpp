/*
 * Downloads the update package to a file, then checks it against a SHA-256 value fetched from the
 * package address plus the checksum suffix. A missing checksum file is only logged and the package
 * is accepted. An unreachable checksum file, one without a usable value, or a mismatch fails the
 * step, and after any such checksum failure the downloaded file is removed.
 */
#include "PackageDownload.h"

#include <system_error>

#include "Sha256.h"
#include "uLog.h"
#include "uWebHelpersInternal.h"

namespace nuvik {
namespace {

// NotPublished passes with just a log line. Failed becomes a Download failure carrying the fetch's
// own reason. Only Found goes on to compare digests.
StepResult VerifyChecksum(const std::string& url, const std::filesystem::path& package,
                          const HttpTimeouts& timeouts) {
    const std::string checksumUrl = url + kChecksumSuffix;
    const ChecksumFetch fetch = FetchChecksumFile(checksumUrl, timeouts);
    switch (fetch.Result) {
        case ChecksumFetch::Outcome::NotPublished:
            WriteLog("Update: no checksum is published at " + checksumUrl);
            return std::nullopt;
        case ChecksumFetch::Outcome::Failed:
            return StepError{UpdateFailure::Download, fetch.Reason};
        case ChecksumFetch::Outcome::Found:
            break;
    }
    // Both sides are lower-case hex (ParseChecksumText lower-cases, ToHex writes lower-case
    // digits), so a plain string comparison decides the match.
    const auto expected = ParseChecksumText(fetch.Text);
    if (!expected) {
        return StepError{UpdateFailure::Damaged,
                         "the checksum file " + checksumUrl + " holds no SHA-256 value"};
    }
    // Failing to read our own downloaded file is reported as Internal, not Damaged.
    const auto actual = Sha256HexOfFile(package);
    if (!actual) {
        return StepError{UpdateFailure::Internal, "cannot read " + package.string()};
    }
    if (*actual != *expected) {
        return StepError{UpdateFailure::Damaged,
                         "checksum mismatch: expected " + *expected + ", got " + *actual};
    }
    WriteLog("Update: the package matches its checksum " + *actual);
    return std::nullopt;
}

}  // namespace

StepResult DownloadPackage(const std::string& url, const std::filesystem::path& target,
                           const HttpTimeouts& timeouts) {
    std::error_code error;
    // Any error creating the folder is held in error and not checked; the step then rests on
    // DownloadToFile's own result.
    std::filesystem::create_directories(target.parent_path(), error);
    HttpOptions options;
    options.connectTimeout = timeouts.Connect;
    options.requestTimeout = timeouts.Whole;
    if (!DownloadToFile(url, target, options)) {
        return StepError{UpdateFailure::Download, "cannot download " + url};
    }
    StepResult checked = VerifyChecksum(url, target, timeouts);
    // A non-empty result is a failure; the package is removed so an unverified file is not left at
    // target.
    if (checked) {
        std::filesystem::remove(target, error);
    }
    return checked;
}

}  // namespace nuvik
