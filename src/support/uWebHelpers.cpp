/*
 * Performs HTTP and HTTPS GETs with libcurl for two kinds of callers. HttpGetTextResult gathers a
 * reply into a size-limited string, and DownloadToFile streams one into a temporary file that
 * replaces the target only after a complete 2xx reply. Both go through Transfer, which turns off
 * libcurl's own redirect following and makes one perform per hop, so all hops share one deadline
 * and, when options ask for it, must stay on the first URL's host. During each perform,
 * ReadHeaderLine records the hop's status and Location in a TransferCall. WriteBody reads that
 * record to decide whether body bytes reach the caller's sink, and CheckAbandon polls the abandon
 * flag.
 */
#include "uWebHelpers.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "uWebHelpersInternal.h"

namespace nuvik {
namespace {

// Set as CURLOPT_PROTOCOLS_STR on the handle, so other schemes are refused for the first URL and
// for every redirect target.
constexpr const char* kAllowedProtocols = "http,https";
constexpr const char* kTempFileSuffix = ".part-XXXXXX";
constexpr mode_t kNewFileMode = 0644;
// Keeps the permission bits, setuid, setgid and sticky included, and leaves out the file type bits
// of st_mode.
constexpr mode_t kPermissionBits = 07777;
constexpr long kFirstSuccessStatus = 200;
constexpr long kLastSuccessStatus = 299;
constexpr long kFirstRedirectStatus = 300;
constexpr long kLastRedirectStatus = 399;
constexpr std::string_view kStatusLinePrefix = "HTTP/";
constexpr std::string_view kLocationHeader = "location:";
constexpr const char* kHexDigits = "0123456789ABCDEF";
constexpr unsigned kLowNibbleMask = 0x0F;
constexpr unsigned kNibbleBits = 4;
constexpr std::size_t kMaxEncodedBytesPerByte = 3;  // "%XX"

// ---- libcurl plumbing ----

bool GlobalInitSucceeded() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    // call_once runs curl_global_init a single time even when threads race. Its result is kept, so
    // a failed init is not retried.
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
    // Null when global init failed or curl_easy_init could not make a handle.
    return EasyHandle(curl_easy_init());
}

// Proxies and caches in between must not hand back a stale answer.
HeaderList NoCacheHeaders() {
    // curl_slist_append returns null on failure without freeing the list passed in. So list keeps
    // ownership until the second append succeeds, and only then hands it to the returned owner.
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
// Redirects are followed one hop at a time (see Transfer), so that each hop's host can be checked.
// False when libcurl refuses an option.
bool ApplyRequestOptions(CURL* curl, curl_slist* headers, const HttpOptions& options) {
    // The && chain stops at the first option libcurl refuses. NOSIGNAL keeps libcurl from using
    // signals for its timeouts, which a multi-threaded process needs. The connect timeout applies
    // to each hop.
    return curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                            Milliseconds(options.connectTimeout)) == CURLE_OK;
}

long ResponseStatus(CURL* curl) {
    long status = 0;
    // 0 both when no reply arrived and when the status could not be read.
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        return 0;
    }
    return status;
}

// ---- one request, redirects followed hop by hop ----

// The reply of the current hop, as its header lines arrive.
struct HopState {
    long status = 0;
    bool hasLocation = false;
};

struct TransferCall {
    const BodySink* sink = nullptr;
    HopState hop;
    bool sinkFailed = false;  // an exception from the sink is a stop, not a crash inside libcurl
    // Null when the caller gave no abandon flag; CheckAbandon is installed only otherwise.
    const std::atomic<bool>* abandon = nullptr;
};

bool IsRedirectStatus(long status) {
    return status >= kFirstRedirectStatus && status <= kLastRedirectStatus;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // Only text is folded to lower case; prefix is compared byte for byte as given.
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

size_t ReadHeaderLine(char* data, size_t size, size_t count, void* userdata) {
    auto* call = static_cast<TransferCall*>(userdata);
    const std::string_view line(data, size * count);
    if (StartsWithNoCase(line, kStatusLinePrefix)) {
        // "HTTP/1.1 302 Found": a new reply (an interim 100 is followed by the real one).
        call->hop = {};
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            long status = 0;
            // Digits after the first space build the status, stopping at the first non-digit: "302
            // Found" gives 302.
            for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9';
                 ++i) {
                status = status * 10 + (line[i] - '0');
            }
            call->hop.status = status;
        }
    } else if (StartsWithNoCase(line, kLocationHeader)) {
        call->hop.hasLocation = true;
    }
    // Returning the full count tells libcurl every header byte was taken; any other count would
    // abort the transfer.
    return size * count;
}

// The body of a redirect that will be followed is not the answer: it is dropped.
size_t WriteBody(char* data, size_t size, size_t count, void* userdata) {
    auto* call = static_cast<TransferCall*>(userdata);
    const size_t bytes = size * count;
    // Both a 3xx status and a Location header are needed. A 3xx without Location is the final
    // reply, and its body is kept.
    if (IsRedirectStatus(call->hop.status) && call->hop.hasLocation) {
        return bytes;
    }
    try {
        // A sink that returns false or throws makes this return 0. libcurl treats that as a write
        // error and stops the transfer.
        return (*call->sink)(std::string_view(data, bytes)) ? bytes : 0;
    } catch (...) {
        call->sinkFailed = true;
        return 0;
    }
}

int CheckAbandon(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* call = static_cast<TransferCall*>(userdata);
    // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. The flag is read only
    // at progress callbacks, so the stop is not immediate.
    return call->abandon != nullptr && call->abandon->load() ? 1 : 0;
}

struct CurlText {
    void operator()(char* text) const { curl_free(text); }
};

// The host part of url in lower case; empty when url has none.
std::string HostOf(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) {
        return {};
    }
    // libcurl allocated the host text, and it must be released with curl_free, which this owner
    // does on every return.
    std::unique_ptr<char, CurlText> owned(host);
    std::string lower(host);
    // Hosts that differ only in ASCII letter case thus compare equal in the SameHost check.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

struct TransferOutcome {
    CURLcode code = CURLE_OK;
    long status = 0;       // the last reply's status, 0 when none arrived
    bool replied = false;  // some hop got an HTTP reply
    bool sinkFailed = false;
    std::string error;     // why it failed; empty on success
};

// One GET, its redirects followed as options allow, with the whole-request deadline shared by
// every hop. The body of the final reply goes to sink.
TransferOutcome Transfer(const std::string& url, const BodySink& sink, const HttpOptions& options) {
    TransferOutcome outcome;
    HeaderList headers = NoCacheHeaders();
    EasyHandle curl = NewEasyHandle();
    TransferCall call{&sink, {}, false, options.abandon};
    // The buffer is registered once and must outlive every perform, so it lives for the whole
    // call. libcurl writes a message into it when a perform fails.
    char errorText[CURL_ERROR_SIZE] = {};
    // Any setup step that fails ends the call with CURLE_FAILED_INIT before a byte is sent.
    if (!headers || !curl || !ApplyRequestOptions(curl.get(), headers.get(), options) ||
        curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorText) != CURLE_OK ||
        curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, ReadHeaderLine) != CURLE_OK ||
        curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &call) != CURLE_OK ||
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteBody) != CURLE_OK ||
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &call) != CURLE_OK ||
        (options.abandon != nullptr &&
         (curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, CheckAbandon) != CURLE_OK ||
          curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &call) != CURLE_OK ||
          curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L) != CURLE_OK))) {
        outcome.code = CURLE_FAILED_INIT;
        outcome.error = "cannot prepare the request for " + url;
        return outcome;
    }
    // Taken from the first URL, so with SameHost every hop is compared with where the request
    // started, not with the previous hop.
    const std::string host = HostOf(url);
    const auto deadline = std::chrono::steady_clock::now() + options.requestTimeout;
    std::string current = url;
    for (long hops = 0;; ++hops) {
        // Example: a 10 s request timeout whose first hop takes 7 s leaves about 3000 ms as the
        // second hop's CURLOPT_TIMEOUT_MS. Once nothing is left, the loop stops without another
        // perform.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.code = CURLE_OPERATION_TIMEDOUT;
            outcome.error = "the request took too long";
            return outcome;
        }
        // Cleared so that a failure reports this hop's message, not one left from an earlier hop.
        errorText[0] = '\0';
        // Reset for each hop so that WriteBody judges each reply by its own headers.
        call.hop = {};
        if (curl_easy_setopt(curl.get(), CURLOPT_URL, current.c_str()) != CURLE_OK ||
            curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, Milliseconds(left)) != CURLE_OK) {
            outcome.code = CURLE_FAILED_INIT;
            outcome.error = "cannot prepare the request for " + current;
            return outcome;
        }
        outcome.code = curl_easy_perform(curl.get());
        outcome.status = ResponseStatus(curl.get());
        // Stays true once any hop got a reply, even if a later hop fails to connect.
        outcome.replied = outcome.replied || outcome.status != 0;
        outcome.sinkFailed = call.sinkFailed;
        if (outcome.code != CURLE_OK) {
            // The error text is chosen in this order: a sink failure, then an abandon, then
            // libcurl's detailed message, then the generic text for the code.
            outcome.error = call.sinkFailed ? std::string("the reply could not be stored")
                            : outcome.code == CURLE_ABORTED_BY_CALLBACK
                                ? std::string("given up: the program is ending")
                            : errorText[0] != '\0' ? std::string(errorText)
                                                   : curl_easy_strerror(outcome.code);
            return outcome;
        }
        char* next = nullptr;
        // CURLINFO_REDIRECT_URL is the absolute target libcurl would have followed, resolved
        // against the current URL. A 3xx without a Location gives null and is returned as the
        // final reply.
        if (!IsRedirectStatus(outcome.status) ||
            curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &next) != CURLE_OK ||
            next == nullptr) {
            return outcome;
        }
        // hops counts the redirects already followed. With kMaxRedirects N, the first N are
        // followed and the next one fails.
        if (hops >= kMaxRedirects) {
            outcome.code = CURLE_TOO_MANY_REDIRECTS;
            outcome.error = curl_easy_strerror(outcome.code);
            return outcome;
        }
        // The refusal reports CURLE_TOO_MANY_REDIRECTS, which IsOpenFailure counts as failing to
        // open the address.
        if (options.redirects == RedirectScope::SameHost && HostOf(next) != host) {
            outcome.code = CURLE_TOO_MANY_REDIRECTS;
            outcome.error = "redirect to another host refused: " + std::string(next);
            return outcome;
        }
        // The string from CURLINFO_REDIRECT_URL belongs to the handle and lasts only until the
        // next perform, so it is copied before the loop performs again.
        current = next;
    }
}

// ---- HttpGetText ----

// Errors meaning the address itself could not be opened, however much arrived before.
bool IsOpenFailure(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:
            return true;
        default:
            return false;
    }
}

// A transfer that broke after some of the body arrived keeps what arrived.
std::string TextResult(CURLcode code, bool overflowed, std::string& body) {
    // Example: a connection reset after 4 KB of a reply returns those 4 KB. The same reset before
    // any byte gives kHttpFail, as does any open failure or overflow.
    if (code == CURLE_OK) {
        return std::move(body);
    }
    if (overflowed || IsOpenFailure(code) || body.empty()) {
        return kHttpFail;
    }
    return std::move(body);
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
    // mkostemp replaces the XXXXXX in name in place, so m_path gets the real file name. O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    TempFile file(std::move(name), fd);
    // When fchmod fails, file is destroyed on return, which closes and unlinks the new file.
    if (::fchmod(fd, ModeFor(target)) != 0) {
        return std::nullopt;
    }
    return file;
}

TempFile::~TempFile() {
    // m_fd is -1 after CommitTo or a move, and m_path is empty after a successful commit or a
    // move, so neither step runs twice.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

bool TempFile::CommitTo(const std::filesystem::path& target) {
    // fsync runs before the rename so that the target name never points at data not yet on disk.
    // close is attempted even when fsync failed, and m_fd becomes -1 so the destructor does not
    // close again.
    const bool flushed = ::fsync(m_fd) == 0;
    const bool closed = ::close(std::exchange(m_fd, -1)) == 0;
    // On any failure m_path is kept, so the destructor unlinks the temporary file and the target
    // is left as it was.
    if (!flushed || !closed || ::rename(m_path.c_str(), target.c_str()) != 0) {
        return false;
    }
    m_path.clear();
    return true;
}

// Writes the whole piece, retrying after signals; false on a write error.
bool WriteAll(int fd, std::string_view piece) {
    while (!piece.empty()) {
        // write may take only part of the piece; the rest is written on the next turn.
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

}  // namespace

std::string HttpGetText(const std::string& url) {
    return HttpGetText(url, HttpOptions{});
}

std::string HttpGetText(const std::string& url, const HttpOptions& options) {
    return HttpGetTextResult(url, options).Text;
}

HttpTextResult HttpGetTextResult(const std::string& url, const HttpOptions& options) {
    HttpTextResult result;
    try {
        std::string body;
        bool overflowed = false;
        const BodySink sink = [&](std::string_view piece) {
            // The test is a subtraction because body.size() never exceeds maxTextBytes, so it
            // cannot wrap. Example: limit 1000, body 900, piece 200: 200 > 100, so the piece is
            // refused and the transfer stops.
            if (piece.size() > options.maxTextBytes - body.size()) {
                overflowed = true;
                return false;
            }
            body.append(piece);
            return true;
        };
        const TransferOutcome outcome = Transfer(url, sink, options);
        result.Replied = outcome.replied;
        result.Reason = overflowed ? "the reply is larger than the limit" : outcome.error;
        // A setup failure reported as CURLE_FAILED_INIT gives kHttpError; every other outcome goes
        // through TextResult.
        result.Text = outcome.code == CURLE_FAILED_INIT
                          ? std::string(kHttpError)
                          : TextResult(outcome.code, overflowed, body);
    } catch (...) {
        // Reached for anything thrown here, such as std::bad_alloc, so the caller always gets a
        // result.
        result.Text = kHttpFail;
        result.Reason = "the request could not be made";
    }
    return result;
}

std::string UrlEncode(std::string_view text) {
    std::string out;
    // At most three bytes per input byte, for "%XX".
    out.reserve(text.size() * kMaxEncodedBytesPerByte);
    for (const char c : text) {
        if (c == '\0') {
            // Encoding ends at the first NUL; the rest of the text is not encoded.
            break;
        }
        const bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Only ASCII letters and @ * - . _ pass through, so digits are percent-encoded too: "a1"
        // becomes "a%31".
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
        // The descriptor is captured by value, and file outlives the transfer in this scope.
        // CommitTo runs only after a complete 2xx transfer. Otherwise file's destructor removes
        // the partial file and the target keeps its old content.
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
    const TransferOutcome outcome = Transfer(url, sink, options);
    result.HttpStatus = outcome.status;
    // Transferred only says libcurl finished without error. A 404 reply received in full still
    // counts, so callers check HttpStatus.
    result.Transferred = outcome.code == CURLE_OK;
    result.Error = outcome.error;
    return result;
}

}  // namespace nuvik
