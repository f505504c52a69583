/*
 * Checks LogWriter, which takes a folder source and a clock as callables. It appends lines, each
 * stamped with a clock reading, to one file per day and reports failure through Write's result
 * instead of throwing. The date of the first reading in a write chooses the file, and the second
 * reading gives the stamp. Control characters are escaped, message texts stop at a daily byte cap,
 * the folder and files are narrowed to the owner, and a second Write during a write is dropped.
 * ScriptedClock supplies fixed readings so names and stamps can be predicted. FormatLogStamp,
 * LogMessageText and WriteLog are covered as well.
 */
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

// Takes a calendar month from 1 to 12 and a full year, and shifts them to std::tm's zero-based
// month and years since 1900.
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

// A file that does not exist gives an empty string, which the WriteLog test relies on.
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
    // Needs at least one pushed reading. The last one is never removed, so a test may push a
    // single reading for any number of writes.
    std::tm Next() {
        std::lock_guard lock(m_mutex);
        const std::tm t = m_readings.front();
        if (m_readings.size() > 1) {
            m_readings.pop_front();
        }
        return t;
    }

private:
    // Guards the queue, so readings may be taken from the writer's thread while a test pushes.
    std::mutex m_mutex;
    std::deque<std::tm> m_readings;
};

class LogWriterTest : public ::testing::Test {
protected:
    // Two levels below the temp folder, so the writer has to create both.
    fs::path LogFolder() const { return m_temp.Path() / "nested" / "logs"; }
    fs::path LogFile(const char* date) const {
        return LogFolder() / (std::string("logs_") + date + ".log");
    }
    LogWriter MakeWriter() {
        // The callables capture this, so the writer must not outlive the fixture.
        return LogWriter([this] { return LogFolder(); }, [this] { return m_clock.Next(); });
    }

    test::TempFolder m_temp;
    ScriptedClock m_clock;
};

TEST(LogFormat, PadsEveryField) {
    const std::tm t = MakeTm(2026, 1, 2, 3, 4, 5);
    EXPECT_EQ(FormatLogDate(t), "2026-01-02");
    // Each field is padded to two digits; seconds follow "::".
    EXPECT_EQ(FormatLogStamp(t), "2026-01-02 03:04::05");
    EXPECT_EQ(FormatLogStamp(MakeTm(2026, 12, 31, 23, 59, 59)), "2026-12-31 23:59::59");
}

TEST_F(LogWriterTest, FirstCallCreatesFolderAndDailyFile) {
    m_clock.Push(MakeTm(2026, 12, 7, 5, 9, 48));
    LogWriter writer = MakeWriter();
    // The folder does not exist yet, so the first Write has to create it.
    ASSERT_FALSE(fs::exists(LogFolder()));

    EXPECT_TRUE(writer.Write("hello"));

    EXPECT_EQ(ReadFile(LogFile("2026-12-07")), "2026-12-07 05:09::48\thello\r\n");
}

TEST_F(LogWriterTest, SameDayAppendsAndNextDayStartsNewFile) {
    LogWriter writer = MakeWriter();
    // Each write takes two readings, date and stamp. "one" uses the first pair, "two" the second,
    // and "three" the fifth reading, which is then repeated as the last.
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
    // The date comes from the first reading and the stamp from the second, so a stamp past
    // midnight still lands in the earlier day's file.
    m_clock.Push(MakeTm(2026, 12, 7, 23, 59, 59));
    m_clock.Push(MakeTm(2026, 12, 8, 0, 0, 0));
    EXPECT_TRUE(MakeWriter().Write("late"));

    EXPECT_EQ(ReadFile(LogFile("2026-12-07")), "2026-12-08 00:00::00\tlate\r\n");
    EXPECT_FALSE(fs::exists(LogFile("2026-12-08")));
}

// Bytes from 32 up (UTF-8, stray bytes, backslashes) go in as they are; control characters are
// written as escapes, so no text can end its line and forge the next one.
TEST_F(LogWriterTest, ControlCharactersCannotStartANewLine) {
    m_clock.Push(MakeTm(2026, 12, 7, 1, 2, 3));
    LogWriter writer = MakeWriter();
    // The explicit length 13 keeps the embedded NUL. A literal backslash followed by n in the
    // input stays two plain characters.
    const std::string raw("a\nb\0c \xEC\x84\x9C\xFF \\n", 13);
    const std::string forged = "{/* x\r\n2026-12-07 05:09::48\tSERVER */ \"id\":\"1\"}";
    EXPECT_TRUE(writer.Write(""));
    EXPECT_TRUE(writer.Write(raw));
    EXPECT_TRUE(writer.Write(forged, LogKind::MessageText));
    EXPECT_TRUE(writer.Write("\x1b[31m\x7f\t"));

    EXPECT_EQ(ReadFile(LogFile("2026-12-07")),
              "2026-12-07 01:02::03\t\r\n"
              "2026-12-07 01:02::03\ta\\nb\\x00c \xEC\x84\x9C\xFF \\n\r\n"
              "2026-12-07 01:02::03\t{/* x\\r\\n2026-12-07 05:09::48\\tSERVER */ \"id\":\"1\"}\r\n"
              "2026-12-07 01:02::03\t\\x1B[31m\x7f\\t\r\n");
}

TEST(LogMessageText, LongTextIsCutWithItsLength) {
    const std::string korean = "\xEC\x84\x9C";  // one character, three bytes
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {std::string(4096, 'x'), kLogMessageTextBytes, std::string(4096, 'x')},
        {std::string(4097, 'x'), kLogMessageTextBytes,
         std::string(4096, 'x') + " \xE2\x80\xA6(4097 bytes)"},
        {"a\nb", 2, "a\\n \xE2\x80\xA6(3 bytes)"},
        // A cut never splits a character.
        {"ab" + korean + "cd", 4, "ab \xE2\x80\xA6(7 bytes)"},
        {"ab" + korean + "cd", 5, "ab" + korean + " \xE2\x80\xA6(7 bytes)"},
        {"\r\n", 200, "\\r\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 40));
        EXPECT_EQ(LogMessageText(c.text, c.max), c.expected);
    }
}

// A day's file stops taking message texts at the cap and says so once; the program's own lines
// still go in, and the next day's file takes message texts again.
TEST_F(LogWriterTest, DailyCapStopsMessageTextsOnly) {
    std::tm now = MakeTm(2026, 12, 7, 1, 2, 3);
    LogWriter writer([this] { return LogFolder(); }, [&] { return now; }, LogLimits{100});
    // A 21-byte stamp, 30 bytes of text and "\r\n" make 53 bytes. With a cap of 100 the first line
    // fits; a second would reach 106, so it is refused.
    const std::string text(30, 'm');  // 53 bytes a line with its stamp
    EXPECT_TRUE(writer.Write(text, LogKind::MessageText));
    // The refusal writes the notice once; the third refusal adds nothing.
    EXPECT_FALSE(writer.Write(text, LogKind::MessageText));
    EXPECT_FALSE(writer.Write(text, LogKind::MessageText));
    // A line of the default kind is not capped and still goes in after the notice.
    EXPECT_TRUE(writer.Write("event"));

    const std::string stamp = "2026-12-07 01:02::03\t";
    EXPECT_EQ(ReadFile(LogFile("2026-12-07")),
              stamp + text + "\r\n" + stamp +
                  "This log file has reached 100 bytes: message texts are left out until the "
                  "next day's file\r\n" +
                  stamp + "event\r\n");

    // A new writer on the same full file (a restart) keeps leaving them out.
    LogWriter restarted([this] { return LogFolder(); }, [&] { return now; }, LogLimits{100});
    // The new writer sees that the file is already over the cap and refuses at once, without a
    // second notice.
    EXPECT_FALSE(restarted.Write(text, LogKind::MessageText));

    now = MakeTm(2026, 12, 8, 0, 0, 1);
    // The next day's file starts empty, so message texts are taken again.
    EXPECT_TRUE(writer.Write(text, LogKind::MessageText));
    EXPECT_EQ(ReadFile(LogFile("2026-12-08")), "2026-12-08 00:00::01\t" + text + "\r\n");
}

// The log holds session keys: only its owner may read it, also when an older version made the
// folder and the file readable by all.
TEST_F(LogWriterTest, FolderAndFilesAreTheOwnersOnly) {
    std::tm now = MakeTm(2026, 12, 7, 1, 2, 3);
    LogWriter writer([this] { return LogFolder(); }, [&] { return now; });
    EXPECT_TRUE(writer.Write("new"));
    // The folder is made 0700 and the file 0600.
    EXPECT_EQ(fs::status(LogFolder()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(LogFile("2026-12-07")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    now = MakeTm(2026, 12, 8, 1, 2, 3);
    fs::permissions(LogFolder(), fs::perms(0755));
    std::ofstream(LogFile("2026-12-08")) << "old\r\n";
    fs::permissions(LogFile("2026-12-08"), fs::perms(0644));
    // Opening the new day's file narrows the folder and the file that were widened to 0755 and
    // 0644 beforehand.
    EXPECT_TRUE(writer.Write("narrowed"));
    EXPECT_EQ(fs::status(LogFolder()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(LogFile("2026-12-08")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// The day's file stays open between lines; one that is moved away or deleted meanwhile is made
// again from the next second on.
TEST_F(LogWriterTest, FileRemovedBetweenLinesIsMadeAgain) {
    std::tm now = MakeTm(2026, 12, 7, 1, 2, 3);
    LogWriter writer([this] { return LogFolder(); }, [&] { return now; });
    EXPECT_TRUE(writer.Write("one"));
    fs::rename(LogFile("2026-12-07"), LogFolder() / "moved.log");
    now.tm_sec = 4;
    // The writer finds its file gone, makes it again and writes "two" into it.
    EXPECT_TRUE(writer.Write("two"));
    // That remade file is deleted here, so "two" is lost and only "three" is in the final file.
    fs::remove(LogFile("2026-12-07"));
    now.tm_sec = 5;
    EXPECT_TRUE(writer.Write("three"));

    EXPECT_EQ(ReadFile(LogFolder() / "moved.log"), "2026-12-07 01:02::03\tone\r\n");
    EXPECT_EQ(ReadFile(LogFile("2026-12-07")), "2026-12-07 01:02::05\tthree\r\n");
}

TEST_F(LogWriterTest, FailedOpenIsSwallowedAndNextCallWrites) {
    m_clock.Push(MakeTm(2026, 12, 7, 1, 2, 3));
    LogWriter writer = MakeWriter();
    // A folder where the file should be makes the open fail even for root.
    fs::create_directories(LogFile("2026-12-07"));

    EXPECT_FALSE(writer.Write("lost"));

    fs::remove(LogFile("2026-12-07"));
    // After the failure nothing stays broken: the next Write opens the file and writes.
    EXPECT_TRUE(writer.Write("kept"));
    EXPECT_EQ(ReadFile(LogFile("2026-12-07")), "2026-12-07 01:02::03\tkept\r\n");
}

TEST_F(LogWriterTest, FolderThatCannotBeCreatedIsSwallowed) {
    m_clock.Push(MakeTm(2026, 12, 7, 1, 2, 3));
    const fs::path blocker = m_temp.Path() / "file";
    // A regular file where a folder is needed makes creating "file/logs" fail.
    std::ofstream(blocker) << "x";
    LogWriter writer([&] { return blocker / "logs"; }, [this] { return m_clock.Next(); });

    EXPECT_FALSE(writer.Write("lost"));
    // The failed write leaves the blocking file untouched.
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

    // The thrown exception turns into false. The next Write succeeds only if the busy state was
    // cleared on that path.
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

    // Runs the first write on another thread, where it waits inside the clock.
    auto first = std::async(std::launch::async, [&] { return writer.Write("first"); });
    entered.get_future().wait();
    // While the first write is parked, a second call returns false at once instead of waiting its
    // turn.
    EXPECT_FALSE(writer.Write("dropped"));
    release.set_value();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(writer.Write("after"));

    // The dropped line never reaches the file, later or otherwise.
    EXPECT_EQ(ReadFile(LogFile("2026-12-07")),
              "2026-12-07 01:02::03\tfirst\r\n2026-12-07 01:02::03\tafter\r\n");
}

TEST(WriteLog, WritesToLogFolderOfProcessPaths) {
    test::TempFolder temp;
    const AppPaths saved = GetAppPaths();
    AppPaths paths = saved;
    paths.LogFolder = temp.Path() / "logs";
    // WriteLog takes its folder from the process-wide paths, so the test swaps in a temp folder
    // and restores the saved paths afterwards.
    SetAppPaths(paths);

    const std::string before = FormatLogDate(SystemLocalTime());
    WriteLog("process line");
    // The date is read before and after the call, and the file of either date is checked, so a
    // call made across midnight still passes.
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
