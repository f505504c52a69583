// Reaching the web outside the pages: fetch a URL as text, percent-encode a query value, download
// a file. All calls block the calling thread and keep no state between calls.
#pragma once

#include <atomic>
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

// Which redirects a request follows (at most kMaxRedirects, http and https only).
enum class RedirectScope {
    AnyHost,
    // Only to the host of the address asked for: a reply from another host is never taken for
    // the server's (a sign-in key, a version file).
    SameHost,
};

struct HttpOptions {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(kConnectTimeoutSeconds)};
    // The whole request, redirects included.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(kRequestTimeoutSeconds)};
    std::size_t maxTextBytes = kMaxHttpTextBytes;  // HttpGetText's reply limit
    RedirectScope redirects = RedirectScope::AnyHost;
    // When set and true, the request gives up within about a second (the program is ending).
    const std::atomic<bool>* abandon = nullptr;
};

// A GET as text, telling "no reply at all" apart from a reply.
struct HttpTextResult {
    bool Replied = false;  // an HTTP reply arrived, whatever its status or how much of it
    std::string Text;      // what HttpGetText gives: the body, or "FAIL" / "ERROR"
    std::string Reason;    // why the request failed; empty when it did not
};
HttpTextResult HttpGetTextResult(const std::string& url, const HttpOptions& options = {});

// The response body whatever the HTTP status, "FAIL" when the URL cannot be opened (or the
// request times out), "ERROR" when the HTTP service cannot be started.
std::string HttpGetText(const std::string& url);

// Letters, "@", "*", "-", ".", "_" pass; a blank becomes "+"; every other byte "%XX" (upper-case
// hexadecimal). Stops at the first NUL byte.
std::string UrlEncode(std::string_view text);

// Downloads url into path; true on success. A failed download leaves no file at path (and leaves
// an existing file there untouched). HTTP error statuses count as failures.
bool DownloadToFile(const std::string& url, const std::filesystem::path& path);
bool DownloadToFile(const std::string& url, const std::filesystem::path& path,
                    const HttpOptions& options);

// One GET whose body goes piece by piece to a sink, for callers that must tell the HTTP status
// apart from a failed transfer (a 404 "not published" is not "could not be fetched").
struct DownloadStatus {
    bool Transferred = false;  // the transfer ran to its end (whatever the status)
    long HttpStatus = 0;       // the final reply's status, 0 when there was none
    std::string Error;         // why the transfer did not run to its end
};
// Returns false to stop the transfer (the result then says it did not run to its end). The bodies
// of redirect replies that are followed never reach it.
using BodySink = std::function<bool(std::string_view piece)>;
DownloadStatus DownloadWithStatus(const std::string& url, const BodySink& sink,
                                  const HttpOptions& options = {});

}  // namespace nuvik
