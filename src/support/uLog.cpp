#include "uLog.h"

#include <cstdio>
#include <fstream>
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

LogWriter::LogWriter(FolderSource folder, LocalClock clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {}

bool LogWriter::Write(std::string_view text) {
    // A writer never waits for another: a line that meets a write in progress is dropped.
    if (m_busy.test_and_set(std::memory_order_acquire)) {
        return false;
    }
    BusyRelease release(m_busy);
    try {
        return WriteLine(text);
    } catch (...) {
        return false;
    }
}

bool LogWriter::WriteLine(std::string_view text) {
    const fs::path folder = m_folder();
    std::error_code ignored;
    // A failure here shows up as a failed open below.
    fs::create_directories(folder, ignored);

    // The clock is read twice: the file takes the first date, the line the second time, so a
    // line written across midnight may carry the next day's stamp in the previous day's file.
    const fs::path file = folder / (LogFilePrefix + FormatLogDate(m_clock()) + LogFileSuffix);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out.is_open()) {
        return false;
    }
    const std::string stamp = FormatLogStamp(m_clock());
    out << stamp << '\t';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out << LineEnd;
    out.close();
    return !out.fail();
}

void WriteLog(std::string_view text) {
    static LogWriter writer([] { return GetAppPaths().LogFolder; }, SystemLocalTime);
    writer.Write(text);
}

}  // namespace nuvik
