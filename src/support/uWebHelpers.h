// Reaching the web outside the pages: fetch a URL as text, percent-encode a query value, download
// a file. All calls block the calling thread and keep no state between calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace nuvik {

inline constexpr const char* kUserAgent = "Nuvik";
inline constexpr const char* kHttpError = "ERROR";  // the HTTP service could not be started
inline constexpr const char* kHttpFail = "FAIL";    // the URL could not be opened
inline constexpr long kConnectTimeoutSeconds = 10;
inline constexpr long kRequestTimeoutSeconds = 30;

// A text reply is held in memory whole; anything this large is not an answer we could use.
inline constexpr std::size_t kMaxHttpTextBytes = 16u * 1024u * 1024u;

struct HttpOptions {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(kConnectTimeoutSeconds)};
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(kRequestTimeoutSeconds)};
    std::size_t maxTextBytes = kMaxHttpTextBytes;  // HttpGetText's reply limit
};

// The response body whatever the HTTP status, "FAIL" when the URL cannot be opened (or the
// request times out), "ERROR" when the HTTP service cannot be started.
std::string HttpGetText(const std::string& url);

// Letters, "@", "*", "-", ".", "_" pass; a blank becomes "+"; every other byte "%XX" (upper-case
// hexadecimal). Stops at the first NUL byte.
std::string UrlEncode(std::string_view text);

// Downloads url into path; true on success. A failed download leaves no file at path (and leaves
// an existing file there untouched). HTTP error statuses count as failures.
bool DownloadToFile(const std::string& url, const std::filesystem::path& path);

// One GET whose body goes piece by piece to a sink, for callers that must tell the HTTP status
// apart from a failed transfer (a 404 "not published" is not "could not be fetched").
struct DownloadStatus {
    bool Transferred = false;  // the transfer ran to its end (whatever the status)
    long HttpStatus = 0;       // the final reply's status, 0 when there was none
    std::string Error;         // why the transfer did not run to its end
};
// Returns false to stop the transfer (the result then says it did not run to its end).
using BodySink = std::function<bool(std::string_view piece)>;
DownloadStatus DownloadWithStatus(const std::string& url, const BodySink& sink,
                                  const HttpOptions& options = {});

}  // namespace nuvik
