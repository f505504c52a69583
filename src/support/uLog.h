// The daily log: one file per day, "logs_YYYY-MM-DD.log", each line "YYYY-MM-DD HH:MM::SS", a TAB,
// the text, CR LF. A call never waits for another writer: while a write is in progress, further
// lines are dropped, never queued. Failures are swallowed.
#pragma once

#include <atomic>
#include <chrono>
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

class LogWriter {
public:
    using FolderSource = std::function<std::filesystem::path()>;

    LogWriter(FolderSource folder, LocalClock clock);

    // Appends one line; returns whether it was written (the process-wide WriteLog ignores it).
    bool Write(std::string_view text);

private:
    bool WriteLine(std::string_view text);

    FolderSource m_folder;
    LocalClock m_clock;
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
};

// Writes to the LogFolder of GetAppPaths() with the system clock.
void WriteLog(std::string_view text);

}  // namespace nuvik
