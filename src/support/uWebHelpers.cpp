#include "uWebHelpers.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "uWebHelpersInternal.h"

namespace nuvik {
namespace {

constexpr const char* kAllowedProtocols = "http,https";
constexpr const char* kTempFileSuffix = ".part-XXXXXX";
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kPermissionBits = 07777;
constexpr long kFirstSuccessStatus = 200;
constexpr long kLastSuccessStatus = 299;
constexpr const char* kHexDigits = "0123456789ABCDEF";
constexpr unsigned kLowNibbleMask = 0x0F;
constexpr unsigned kNibbleBits = 4;
constexpr std::size_t kMaxEncodedBytesPerByte = 3;  // "%XX"

// ---- libcurl plumbing ----

bool GlobalInitSucceeded() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

EasyHandle NewEasyHandle() {
    if (!GlobalInitSucceeded()) {
        return nullptr;
    }
    return EasyHandle(curl_easy_init());
}

// Proxies and caches in between must not hand back a stale answer.
HeaderList NoCacheHeaders() {
    HeaderList list(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    if (!list) {
        return nullptr;
    }
    curl_slist* extended = curl_slist_append(list.get(), "Pragma: no-cache");
    if (!extended) {
        return nullptr;
    }
    list.release();
    return HeaderList(extended);
}

long Milliseconds(std::chrono::milliseconds duration) {
    return static_cast<long>(duration.count());
}

// Everything both helpers send alike. Proxies come from the environment, libcurl's default.
// False when libcurl refuses an option.
bool ApplyRequestOptions(CURL* curl, const std::string& url, curl_slist* headers,
                         const HttpOptions& options) {
    return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                            Milliseconds(options.connectTimeout)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, Milliseconds(options.requestTimeout)) ==
               CURLE_OK;
}

template <typename Sink>
bool ApplySink(CURL* curl, curl_write_callback callback, Sink* sink) {
    return curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, callback) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink) == CURLE_OK;
}

long ResponseStatus(CURL* curl) {
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        return 0;
    }
    return status;
}

// ---- HttpGetText ----

struct TextSink {
    std::string body;
    std::size_t limit = kMaxHttpTextBytes;
    bool overflowed = false;
};

// Returning less than offered makes libcurl abort the transfer.
size_t AppendToText(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<TextSink*>(userdata);
    const size_t bytes = size * count;
    if (bytes > sink->limit - sink->body.size()) {
        sink->overflowed = true;
        return 0;
    }
    try {
        sink->body.append(data, bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

// Errors meaning the address itself could not be opened, however much arrived before.
bool IsOpenFailure(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_OPERATION_TIMEDOUT:
            return true;
        default:
            return false;
    }
}

// A transfer that broke after some of the body arrived keeps what arrived.
std::string TextResult(CURLcode code, TextSink& sink) {
    if (code == CURLE_OK) {
        return std::move(sink.body);
    }
    if (sink.overflowed || IsOpenFailure(code) || sink.body.empty()) {
        return kHttpFail;
    }
    return std::move(sink.body);
}

// ---- DownloadToFile ----

// The file being downloaded, beside its target so that the final rename stays on one file
// system. Removed unless committed.
class TempFile {
public:
    static std::optional<TempFile> Create(const std::filesystem::path& target);

    TempFile(TempFile&& other) noexcept
        : m_path(std::exchange(other.m_path, {})), m_fd(std::exchange(other.m_fd, -1)) {}
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    int fd() const { return m_fd; }
    // Flushes, closes and renames over target; false (and the file removed) on any error.
    bool CommitTo(const std::filesystem::path& target);

private:
    TempFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    std::string m_path;
    int m_fd = -1;
};

// A replaced file keeps its permissions; a new one gets the usual ones, not mkstemp's 0600.
mode_t ModeFor(const std::filesystem::path& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        return info.st_mode & kPermissionBits;
    }
    return kNewFileMode;
}

std::optional<TempFile> TempFile::Create(const std::filesystem::path& target) {
    std::string name = target.string() + kTempFileSuffix;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    TempFile file(std::move(name), fd);
    if (::fchmod(fd, ModeFor(target)) != 0) {
        return std::nullopt;
    }
    return file;
}

TempFile::~TempFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

bool TempFile::CommitTo(const std::filesystem::path& target) {
    const bool flushed = ::fsync(m_fd) == 0;
    const bool closed = ::close(std::exchange(m_fd, -1)) == 0;
    if (!flushed || !closed || ::rename(m_path.c_str(), target.c_str()) != 0) {
        return false;
    }
    m_path.clear();
    return true;
}

// Writes the whole piece, retrying after signals; false on a write error.
bool WriteAll(int fd, std::string_view piece) {
    while (!piece.empty()) {
        const ssize_t result = ::write(fd, piece.data(), piece.size());
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        piece.remove_prefix(static_cast<size_t>(result));
    }
    return true;
}

bool IsSuccessStatus(long status) {
    return status >= kFirstSuccessStatus && status <= kLastSuccessStatus;
}

struct SinkCall {
    const BodySink* sink = nullptr;
    bool failed = false;  // an exception from the sink is a stop, not a crash inside libcurl
};

size_t WriteToSink(char* data, size_t size, size_t count, void* userdata) {
    auto* call = static_cast<SinkCall*>(userdata);
    const size_t bytes = size * count;
    try {
        return (*call->sink)(std::string_view(data, bytes)) ? bytes : 0;
    } catch (...) {
        call->failed = true;
        return 0;
    }
}

}  // namespace

std::string HttpGetText(const std::string& url) {
    return HttpGetText(url, HttpOptions{});
}

std::string HttpGetText(const std::string& url, const HttpOptions& options) {
    try {
        HeaderList headers = NoCacheHeaders();
        EasyHandle curl = NewEasyHandle();
        if (!headers || !curl) {
            return kHttpError;
        }
        TextSink sink;
        sink.limit = options.maxTextBytes;
        if (!ApplyRequestOptions(curl.get(), url, headers.get(), options) ||
            !ApplySink(curl.get(), AppendToText, &sink)) {
            return kHttpError;
        }
        return TextResult(curl_easy_perform(curl.get()), sink);
    } catch (...) {
        return kHttpFail;
    }
}

std::string UrlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * kMaxEncodedBytesPerByte);
    for (const char c : text) {
        if (c == '\0') {
            break;
        }
        const bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (isLetter || c == '@' || c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHexDigits[byte >> kNibbleBits];
            out += kHexDigits[byte & kLowNibbleMask];
        }
    }
    return out;
}

bool DownloadToFile(const std::string& url, const std::filesystem::path& path) {
    return DownloadToFile(url, path, HttpOptions{});
}

bool DownloadToFile(const std::string& url, const std::filesystem::path& path,
                    const HttpOptions& options) {
    try {
        std::optional<TempFile> file = TempFile::Create(path);
        if (!file) {
            return false;
        }
        const int fd = file->fd();
        const DownloadStatus status = DownloadWithStatus(
            url, [fd](std::string_view piece) { return WriteAll(fd, piece); }, options);
        // An error page must never be stored as if it were the content.
        return status.Transferred && IsSuccessStatus(status.HttpStatus) && file->CommitTo(path);
    } catch (...) {
        return false;
    }
}

DownloadStatus DownloadWithStatus(const std::string& url, const BodySink& sink,
                                  const HttpOptions& options) {
    DownloadStatus result;
    HeaderList headers = NoCacheHeaders();
    EasyHandle curl = NewEasyHandle();
    SinkCall call{&sink};
    if (!headers || !curl || !ApplyRequestOptions(curl.get(), url, headers.get(), options) ||
        !ApplySink(curl.get(), WriteToSink, &call)) {
        result.Error = "cannot prepare the request for " + url;
        return result;
    }
    const CURLcode code = curl_easy_perform(curl.get());
    result.HttpStatus = ResponseStatus(curl.get());
    result.Transferred = code == CURLE_OK;
    if (!result.Transferred) {
        result.Error = call.failed ? "the reply could not be stored" : curl_easy_strerror(code);
    }
    return result;
}

}  // namespace nuvik
