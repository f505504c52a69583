// Reaching the web outside the pages: fetch a URL as text, percent-encode a query value, download
// a file. All calls block the calling thread and keep no state between calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nuvik {

inline constexpr const char* kUserAgent = "Nuvik";
inline constexpr const char* kHttpError = "ERROR";  // the HTTP service could not be started
inline constexpr const char* kHttpFail = "FAIL";    // the URL could not be opened
inline constexpr long kConnectTimeoutSeconds = 10;
inline constexpr long kRequestTimeoutSeconds = 30;

// The response body whatever the HTTP status, "FAIL" when the URL cannot be opened (or the
// request times out), "ERROR" when the HTTP service cannot be started.
std::string HttpGetText(const std::string& url);

// Letters, "@", "*", "-", ".", "_" pass; a blank becomes "+"; every other byte "%XX" (upper-case
// hexadecimal). Stops at the first NUL byte.
std::string UrlEncode(std::string_view text);

// Downloads url into path; true on success. A failed download leaves no file at path (and leaves
// an existing file there untouched). HTTP error statuses count as failures.
bool DownloadToFile(const std::string& url, const std::filesystem::path& path);

}  // namespace nuvik
