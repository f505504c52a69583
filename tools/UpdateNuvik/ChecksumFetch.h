// Fetching the small checksum file published beside a package. Unlike the plain download helper it
// tells "not published" (HTTP 404) apart from "could not be fetched", since only the first means
// the package may be installed without a checksum.
#pragma once

#include <chrono>
#include <string>

namespace nuvik {

inline constexpr std::size_t kMaxChecksumFileBytes = 4096;

struct HttpTimeouts {
    std::chrono::milliseconds Connect{std::chrono::seconds(10)};
    std::chrono::milliseconds Whole{std::chrono::seconds(30)};
};

struct ChecksumFetch {
    enum class Outcome { Found, NotPublished, Failed };
    Outcome Result = Outcome::Failed;
    std::string Text;    // the file's content when Found
    std::string Reason;  // why, when Failed
};

ChecksumFetch FetchChecksumFile(const std::string& url, const HttpTimeouts& timeouts);

}  // namespace nuvik
