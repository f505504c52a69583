#include "ChecksumFetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace nuvik {
namespace {

constexpr const char* kAllowedProtocols = "http,https";
constexpr long kMaxRedirects = 5;
constexpr long kStatusOk = 200;
constexpr long kStatusNotFound = 404;

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct Sink {
    std::string body;
    bool overflowed = false;
};

size_t AppendBounded(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    const size_t bytes = size * count;
    if (bytes > kMaxChecksumFileBytes - sink->body.size()) {
        sink->overflowed = true;
        return 0;
    }
    sink->body.append(data, bytes);
    return bytes;
}

bool GlobalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

bool Configure(CURL* curl, const std::string& url, const HttpTimeouts& timeouts, Sink& sink) {
    return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                            static_cast<long>(timeouts.Connect.count())) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.Whole.count())) ==
               CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBounded) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
}

ChecksumFetch Failed(std::string reason) {
    ChecksumFetch fetch;
    fetch.Reason = std::move(reason);
    return fetch;
}

}  // namespace

ChecksumFetch FetchChecksumFile(const std::string& url, const HttpTimeouts& timeouts) {
    try {
        EasyHandle curl(GlobalInit() ? curl_easy_init() : nullptr);
        Sink sink;
        if (!curl || !Configure(curl.get(), url, timeouts, sink)) {
            return Failed("cannot prepare the request for " + url);
        }
        const CURLcode code = curl_easy_perform(curl.get());
        if (sink.overflowed) {
            return Failed("the checksum file " + url + " is too large");
        }
        if (code != CURLE_OK) {
            return Failed("cannot fetch " + url + ": " + curl_easy_strerror(code));
        }
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status == kStatusNotFound) {
            return ChecksumFetch{ChecksumFetch::Outcome::NotPublished, {}, {}};
        }
        if (status != kStatusOk) {
            return Failed("fetching " + url + " gave HTTP status " + std::to_string(status));
        }
        return ChecksumFetch{ChecksumFetch::Outcome::Found, std::move(sink.body), {}};
    } catch (const std::exception& error) {
        return Failed(std::string("cannot fetch the checksum: ") + error.what());
    }
}

}  // namespace nuvik
