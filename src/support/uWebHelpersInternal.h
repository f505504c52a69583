// Tunables of the web helpers. Callers use the plain functions of uWebHelpers.h; these overloads
// exist so tests can shorten the timeouts and the size limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "uWebHelpers.h"

namespace nuvik {

// A text reply is held in memory whole; anything this large is not an answer we could use.
inline constexpr std::size_t kMaxHttpTextBytes = 16u * 1024u * 1024u;
inline constexpr long kMaxRedirects = 5;

struct HttpOptions {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(kConnectTimeoutSeconds)};
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(kRequestTimeoutSeconds)};
    std::size_t maxTextBytes = kMaxHttpTextBytes;
};

std::string HttpGetText(const std::string& url, const HttpOptions& options);
bool DownloadToFile(const std::string& url, const std::filesystem::path& path,
                    const HttpOptions& options);

}  // namespace nuvik
