// Tunables of the web helpers. Callers use the plain functions of uWebHelpers.h; these overloads
// exist so tests can shorten the timeouts and the size limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "uWebHelpers.h"

namespace nuvik {

inline constexpr long kMaxRedirects = 5;

std::string HttpGetText(const std::string& url, const HttpOptions& options);

}  // namespace nuvik
