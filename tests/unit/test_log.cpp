#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "uLog.h"
#include "uPaths.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;

std::tm MakeTm(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Hands out the queued readings in order and repeats the last one when the queue runs dry.
class ScriptedClock {
public:
    void Push(const std::tm& t) {
        std::lock_guard lock(m_mutex);
        m_readings.push_back(t);
    }
    std::tm Next() {
        std::lock_guard lock(m_mutex);
        const std::tm t = m_readings.front();
        if (m_readings.size() > 1) {
            m_readings.pop_front();
        }
        return t;
    }

private:
    std::mutex m_mutex;
    std::deque<std::tm> m_readings;
};

class LogWriterTest : public ::testing::Test {
protected:
    fs::path LogFolder() const { return m_temp.Path() / "nested" / "logs"; }
    fs::path LogFile(const char* date) const {
        return LogFolder() / (std::string("logs_") + date + ".log");
    }
    LogWriter MakeWriter() {
        return LogWriter([this] { return LogFolder(); }, [this] { return m_clock.Next(); });
    }

    test::TempFolder m_temp;
    ScriptedClock m_clock;
};

TEST(LogFormat, PadsEveryField) {
    const std::tm t = MakeTm(2026, 1, 2, 3, 4, 5);
    EXPECT_EQ(FormatLogDate(t), "2026-01-02");
    EXPECT_EQ(FormatLogStamp(t), "2026-01-02 03:04::05");
    EXPECT_EQ(FormatLogStamp(MakeTm(2026, 12, 31, 23, 59, 59)), "2026-12-31 23:59::59");
}

TEST_F(LogWriterTest, FirstCallCreatesFolderAndDailyFile) {
    m_clock.Push(MakeTm(2026, 12, 7, 5, 9, 48));
    LogWriter writer = MakeWriter();
    ASSERT_FALSE(fs::exists(LogFolder()));

    EXPECT_TRUE(writer.Write("hello"));

    EXPECT_EQ(ReadFile(LogFile("2026-12-07")), "2026-12-07 05:09::48\thello\r\n");
}

TEST_F(LogWriterTest, SameDayAppendsAndNextDayStartsNewFile) {
    LogWriter writer = MakeWriter();
    m_clock.Push(MakeTm(2026, 12, 7, 10, 0, 0));
    m_clock.Push(MakeTm(2026, 12, 7, 10, 0, 0));
    m_clock.Push(MakeTm(2026, 12, 7, 10, 0, 1));
    m_clock.Push(MakeTm(2026, 12, 7, 10, 0, 1));
    m_clock.Push(MakeTm(2026, 12, 8, 9, 0, 0));
    EXPECT_TRUE(writer.Write("one"));
    EXPECT_TRUE(writer.Write("two"));
    EXPECT_TRUE(writer.Write("three"));

    EXPECT_EQ(ReadFile(LogFile("2026-12-07")),
              "2026-12-07 10:00::00\tone\r\n2026-12-07 10:00::01\ttwo\r\n");
    EXPECT_EQ(ReadFile(LogFile("2026-12-08")), "2026-12-08 09:00::00\tthree\r\n");
}

TEST_F(LogWriterTest, LineWrittenAcrossMidnightKeepsFileOfFirstReading) {
    m_clock.Push(MakeTm(2026, 12, 7, 23, 59, 59));
    m_clock.Push(MakeTm(2026, 12, 8, 0, 0, 0));
    EXPECT_TRUE(MakeWriter().Write("late"));

    EXPECT_EQ(ReadFile(LogFile("2026-12-07")), "2026-12-08 00:00::00\tlate\r\n");
    EXPECT_FALSE(fs::exists(LogFile("2026-12-08")));
}

TEST_F(LogWriterTest, TextIsWrittenByteForByte) {
    m_clock.Push(MakeTm(2026, 12, 7, 1, 2, 3));
    LogWriter writer = MakeWriter();
    const std::string raw("a\nb\0c \xEC\x84\x9C\xFF", 10);
    EXPECT_TRUE(writer.Write(""));
    EXPECT_TRUE(writer.Write(raw));

    EXPECT_EQ(ReadFile(LogFile("2026-12-07")),
              "2026-12-07 01:02::03\t\r\n2026-12-07 01:02::03\t" + raw + "\r\n");
}

TEST_F(LogWriterTest, FailedOpenIsSwallowedAndNextCallWrites) {
    m_clock.Push(MakeTm(2026, 12, 7, 1, 2, 3));
    LogWriter writer = MakeWriter();
    // A folder where the file should be makes the open fail even for root.
    fs::create_directories(LogFile("2026-12-07"));

    EXPECT_FALSE(writer.Write("lost"));

    fs::remove(LogFile("2026-12-07"));
    EXPECT_TRUE(writer.Write("kept"));
    EXPECT_EQ(ReadFile(LogFile("2026-12-07")), "2026-12-07 01:02::03\tkept\r\n");
}

TEST_F(LogWriterTest, FolderThatCannotBeCreatedIsSwallowed) {
    m_clock.Push(MakeTm(2026, 12, 7, 1, 2, 3));
    const fs::path blocker = m_temp.Path() / "file";
    std::ofstream(blocker) << "x";
    LogWriter writer([&] { return blocker / "logs"; }, [this] { return m_clock.Next(); });

    EXPECT_FALSE(writer.Write("lost"));
    EXPECT_EQ(ReadFile(blocker), "x");
}

TEST_F(LogWriterTest, ThrowingSourceIsSwallowedAndReleasesBusyFlag) {
    m_clock.Push(MakeTm(2026, 12, 7, 1, 2, 3));
    bool failFolder = true;
    LogWriter writer(
        [&]() -> fs::path {
            if (failFolder) {
                throw std::runtime_error("no folder");
            }
            return LogFolder();
        },
        [this] { return m_clock.Next(); });

    EXPECT_FALSE(writer.Write("lost"));
    failFolder = false;
    EXPECT_TRUE(writer.Write("kept"));
    EXPECT_EQ(ReadFile(LogFile("2026-12-07")), "2026-12-07 01:02::03\tkept\r\n");
}

TEST_F(LogWriterTest, CallDuringWriteIsDroppedNotQueued) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> readings{0};
    LogWriter writer([this] { return LogFolder(); },
                     [&] {
                         // The first reading parks the writer inside its write; later readings
                         // pass, so a writer that failed to drop the second line would not hang.
                         if (readings.fetch_add(1) == 0) {
                             entered.set_value();
                             released.wait();
                         }
                         return MakeTm(2026, 12, 7, 1, 2, 3);
                     });

    auto first = std::async(std::launch::async, [&] { return writer.Write("first"); });
    entered.get_future().wait();
    EXPECT_FALSE(writer.Write("dropped"));
    release.set_value();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(writer.Write("after"));

    EXPECT_EQ(ReadFile(LogFile("2026-12-07")),
              "2026-12-07 01:02::03\tfirst\r\n2026-12-07 01:02::03\tafter\r\n");
}

TEST(WriteLog, WritesToLogFolderOfProcessPaths) {
    test::TempFolder temp;
    const AppPaths saved = GetAppPaths();
    AppPaths paths = saved;
    paths.LogFolder = temp.Path() / "logs";
    SetAppPaths(paths);

    const std::string before = FormatLogDate(SystemLocalTime());
    WriteLog("process line");
    const std::string after = FormatLogDate(SystemLocalTime());
    SetAppPaths(saved);

    std::string content = ReadFile(paths.LogFolder / ("logs_" + before + ".log"));
    if (content.empty()) {
        content = ReadFile(paths.LogFolder / ("logs_" + after + ".log"));
    }
    EXPECT_NE(content.find("\tprocess line\r\n"), std::string::npos) << content;
}

}  // namespace
}  // namespace nuvik
