/*
 * Downloads a checksum file and reports one of three results: found with its body, not published
 * (HTTP 404), or failed with a reason. The body is gathered through DownloadWithStatus's piece
 * callback and capped at kMaxChecksumFileBytes. Any std::exception becomes a failure.
 */
#include "ChecksumFetch.h"

#include "uWebHelpers.h"

namespace nuvik {
namespace {

constexpr long kStatusOk = 200;
constexpr long kStatusNotFound = 404;

// Leaves Outcome at ChecksumFetch's default and sets only the reason.
ChecksumFetch Failed(std::string reason) {
    ChecksumFetch fetch;
    fetch.Reason = std::move(reason);
    return fetch;
}

}  // namespace

ChecksumFetch FetchChecksumFile(const std::string& url, const HttpTimeouts& timeouts) {
    try {
        HttpOptions options;
        options.connectTimeout = timeouts.Connect;
        options.requestTimeout = timeouts.Whole;
        std::string body;
        bool overflowed = false;
        const DownloadStatus status = DownloadWithStatus(
            url,
            [&](std::string_view piece) {
                // body.size() never exceeds the cap, so the remaining room cannot underflow, and
                // comparing against it avoids adding sizes.
                if (piece.size() > kMaxChecksumFileBytes - body.size()) {
                    overflowed = true;
                    return false;
                }
                body.append(piece);
                return true;
            },
            options);
        // Checked before the transfer status, so an oversized file is reported as too large.
        if (overflowed) {
            return Failed("the checksum file " + url + " is too large");
        }
        if (!status.Transferred) {
            return Failed("cannot fetch " + url + ": " + status.Error);
        }
        // A missing file has its own outcome rather than counting as a failure, with an empty body
        // and reason.
        if (status.HttpStatus == kStatusNotFound) {
            return ChecksumFetch{ChecksumFetch::Outcome::NotPublished, {}, {}};
        }
        // Any other status fails with its code in the reason, as in "gave HTTP status 500".
        if (status.HttpStatus != kStatusOk) {
            return Failed("fetching " + url + " gave HTTP status " +
                          std::to_string(status.HttpStatus));
        }
        return ChecksumFetch{ChecksumFetch::Outcome::Found, std::move(body), {}};
    } catch (const std::exception& error) {
        return Failed(std::string("cannot fetch the checksum: ") + error.what());
    }
}

}  // namespace nuvik
