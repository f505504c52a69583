// The daily log: one file per day, "logs_YYYY-MM-DD.log", each line "YYYY-MM-DD HH:MM::SS", a TAB,
// the text, CR LF. A call never waits for another writer: while a write is in progress, further
// lines are dropped, never queued. Failures are swallowed.
//
// The log holds session keys and whatever peers send, so it is kept private (folder 0700, files
// 0600), no text can start a line of its own (control characters are written as visible escapes),
// and a day's file stops taking message texts once it is large (the other lines still go in).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace nuvik {

// Local broken-down time; injectable so tests can cross midnight.
using LocalClock = std::function<std::tm()>;
std::tm SystemLocalTime();

// "YYYY-MM-DD"
std::string FormatLogDate(const std::tm& t);
// "YYYY-MM-DD HH:MM::SS"
std::string FormatLogStamp(const std::tm& t);

// What a line carries: an event of the program's own, or text a peer sent (which the daily cap
// applies to).
enum class LogKind { Event, MessageText };

// A logged message text is cut here.
inline constexpr std::size_t kLogMessageTextBytes = 4 * 1024;
// A day's file takes no further message texts once it holds this many bytes.
inline constexpr std::uintmax_t kLogDailyMessageTextCap = 64ull * 1024 * 1024;
// The excerpt of a dropped message.
inline constexpr std::size_t kLogDropExcerptBytes = 200;

inline constexpr std::filesystem::perms kLogFolderPerms = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kLogFilePerms =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// text with each control character (below 32) written as a visible escape: \r, \n, \t, or \xHH.
// Other bytes, the backslash included, stay as they are.
std::string EscapeControls(std::string_view text);

// text escaped, and when that is longer than maxBytes, cut there (never inside an escape or a UTF-8
// character) with " …(N bytes)" appended, N being the length of text.
std::string LogMessageText(std::string_view text, std::size_t maxBytes = kLogMessageTextBytes);

struct LogLimits {
    std::uintmax_t DailyMessageTextCap = kLogDailyMessageTextCap;
};

class LogWriter {
public:
    using FolderSource = std::function<std::filesystem::path()>;

    LogWriter(FolderSource folder, LocalClock clock, LogLimits limits = {});
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Appends one line, its control characters escaped; returns whether it was written (the
    // process-wide WriteLog ignores it). A message text past the day's cap is not written.
    bool Write(std::string_view text, LogKind kind = LogKind::Event);

private:
    bool WriteLine(std::string_view text, LogKind kind);
    bool OpenFile(const std::filesystem::path& folder, const std::filesystem::path& file);
    bool StillCurrent(const std::filesystem::path& file) const;
    bool Append(const std::string& bytes);
    void CloseFile();

    FolderSource m_folder;
    LocalClock m_clock;
    LogLimits m_limits;
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;

    // The day's file stays open between lines: each line is still handed to the kernel in one
    // write before the call returns, as with an open and a close per line.
    int m_fd = -1;
    std::filesystem::path m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::uintmax_t m_size = 0;
    std::string m_checkedAt;  // the stamp of the last look at the file's identity
    std::filesystem::path m_capNotedFor;  // the file that already says it is full
};

// Writes to the LogFolder of GetAppPaths() with the system clock.
void WriteLog(std::string_view text, LogKind kind = LogKind::Event);

}  // namespace nuvik
