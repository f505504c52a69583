#include "uLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "uPaths.h"

namespace nuvik {

namespace fs = std::filesystem;

namespace {

constexpr char LogFilePrefix[] = "logs_";
constexpr char LogFileSuffix[] = ".log";
constexpr char LineEnd[] = "\r\n";
constexpr int TmYearBase = 1900;
// Room for any int in each field, so that no clock value can truncate the text.
constexpr std::size_t FormatBufferSize = 96;
constexpr unsigned char FirstPrintable = 0x20;
constexpr char HexDigits[] = "0123456789ABCDEF";

// Clears the busy flag however the write ends.
class BusyRelease {
public:
    explicit BusyRelease(std::atomic_flag& flag) : m_flag(flag) {}
    ~BusyRelease() { m_flag.clear(std::memory_order_release); }
    BusyRelease(const BusyRelease&) = delete;
    BusyRelease& operator=(const BusyRelease&) = delete;

private:
    std::atomic_flag& m_flag;
};

// The visible form of one byte; empty when it stays as it is.
std::string_view EscapeOf(unsigned char c, char (&hex)[5]) {
    switch (c) {
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        default:
            break;
    }
    if (c >= FirstPrintable) {
        return {};
    }
    hex[0] = '\\';
    hex[1] = 'x';
    hex[2] = HexDigits[c >> 4];
    hex[3] = HexDigits[c & 0xF];
    return std::string_view(hex, 4);
}

// How many bytes the UTF-8 sequence led by c takes; 1 for anything that leads none.
std::size_t Utf8Length(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4) {
        return 4;
    }
    if (c >= 0xE0) {
        return c <= 0xEF ? 3 : 1;
    }
    if (c >= 0xC2) {
        return 2;
    }
    return 1;
}

// The longest prefix of text, at most maxBytes, that does not end inside a UTF-8 character.
std::size_t CutWithoutSplitting(std::string_view text, std::size_t maxBytes) {
    std::size_t lead = maxBytes;
    // At most three continuation bytes can precede the cut within one character.
    while (lead > 0 && maxBytes - lead < 3 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead == 0) {
        return maxBytes;
    }
    const std::size_t need = Utf8Length(static_cast<unsigned char>(text[lead - 1]));
    return need > 1 && maxBytes - (lead - 1) < need ? lead - 1 : maxBytes;
}

std::string CapNoteLine(std::uintmax_t cap) {
    return "This log file has reached " + std::to_string(cap) +
           " bytes: message texts are left out until the next day's file";
}

}  // namespace

std::tm SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string FormatLogDate(const std::tm& t) {
    char text[FormatBufferSize];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + TmYearBase, t.tm_mon + 1,
                  t.tm_mday);
    return text;
}

std::string FormatLogStamp(const std::tm& t) {
    char text[FormatBufferSize];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d::%02d", t.tm_year + TmYearBase,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string EscapeControls(std::string_view text) {
    const auto control = std::find_if(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < FirstPrintable;
    });
    if (control == text.end()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    char hex[5];
    for (const char c : text) {
        const std::string_view escape = EscapeOf(static_cast<unsigned char>(c), hex);
        if (escape.empty()) {
            out += c;
        } else {
            out += escape;
        }
    }
    return out;
}

std::string LogMessageText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return EscapeControls(text);
    }
    std::string out = EscapeControls(text.substr(0, CutWithoutSplitting(text, maxBytes)));
    out += " \xE2\x80\xA6(" + std::to_string(text.size()) + " bytes)";
    return out;
}

LogWriter::LogWriter(FolderSource folder, LocalClock clock, LogLimits limits)
    : m_folder(std::move(folder)), m_clock(std::move(clock)), m_limits(limits) {}

LogWriter::~LogWriter() {
    CloseFile();
}

bool LogWriter::Write(std::string_view text, LogKind kind) {
    // A writer never waits for another: a line that meets a write in progress is dropped.
    if (m_busy.test_and_set(std::memory_order_acquire)) {
        return false;
    }
    BusyRelease release(m_busy);
    try {
        return WriteLine(text, kind);
    } catch (...) {
        return false;
    }
}

bool LogWriter::WriteLine(std::string_view text, LogKind kind) {
    const fs::path folder = m_folder();
    // The clock is read twice: the file takes the first date, the line the second time, so a
    // line written across midnight may carry the next day's stamp in the previous day's file.
    const fs::path file = folder / (LogFilePrefix + FormatLogDate(m_clock()) + LogFileSuffix);
    if ((m_fd < 0 || file != m_path) && !OpenFile(folder, file)) {
        return false;
    }
    // Whether someone moved or deleted the file is looked at once a second, not for every line.
    std::string stamp = FormatLogStamp(m_clock());
    if (stamp != m_checkedAt && !StillCurrent(file) && !OpenFile(folder, file)) {
        return false;
    }
    m_checkedAt = stamp;
    stamp += '\t';
    std::string line = stamp + EscapeControls(text) + LineEnd;
    if (kind == LogKind::MessageText && m_size + line.size() > m_limits.DailyMessageTextCap) {
        if (m_capNotedFor != m_path && Append(stamp + CapNoteLine(m_limits.DailyMessageTextCap) + LineEnd)) {
            m_capNotedFor = m_path;
        }
        return false;
    }
    return Append(line);
}

// The open file is the day's file as long as nobody has moved or deleted it.
bool LogWriter::StillCurrent(const fs::path& file) const {
    if (m_fd < 0 || file != m_path) {
        return false;
    }
    struct stat now {};
    return ::stat(file.c_str(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode;
}

bool LogWriter::OpenFile(const fs::path& folder, const fs::path& file) {
    CloseFile();
    std::error_code ignored;
    // A failure here shows up as a failed open below.
    fs::create_directories(folder.parent_path(), ignored);
    ::mkdir(folder.c_str(), 0700);
    // A folder or file made by an earlier version may be readable by others: narrow it.
    fs::permissions(folder, kLogFolderPerms, fs::perm_options::replace, ignored);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return false;
    }
    struct stat opened {};
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::fstat(fd, &opened) != 0 ||
        !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = file;
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    m_size = static_cast<std::uintmax_t>(opened.st_size);
    return true;
}

bool LogWriter::Append(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(m_fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // Disk full or the like: start afresh with the next line.
            CloseFile();
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    m_size += bytes.size();
    return true;
}

void LogWriter::CloseFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
    m_path.clear();
    m_checkedAt.clear();
}

void WriteLog(std::string_view text, LogKind kind) {
    static LogWriter writer([] { return GetAppPaths().LogFolder; }, SystemLocalTime);
    writer.Write(text, kind);
}

}  // namespace nuvik
