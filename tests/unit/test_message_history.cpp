// The kept-message file on temporary folders: what goes in comes back per user and server, the
// lifetime and the cap, deletes, and the faults a desktop meets (damaged, locked, read-only or
// full file, a second client on the same file).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "uMessageHistory.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Store and Prune take times in whole seconds, so kNow - 40 * kDay is forty days before kNow.
constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr std::int64_t kNow = 1'800'000'000;
// kAlice and kBob share a server and differ by login, while kAliceElsewhere has Alice's login on
// another server, so tests can tell the two halves of the account key apart.
const THistoryAccount kAlice{"nuvik.example:8080", "alice"};
const THistoryAccount kBob{"nuvik.example:8080", "bob"};
const THistoryAccount kAliceElsewhere{"other.example:8080", "alice"};

// The JSON text carries the same key as SessionId, so tests can check that the key is dropped from
// both the field and the kept text; Contents has CRLF where the JSON text has \n.
TJsonMsg Message(const std::string& id, const std::string& title,
                 const std::string& key = "SESSION-KEY-0042") {
    TJsonMsg msg;
    msg.MsgId = id;
    msg.SessionId = key;
    msg.MsgType = "MSG01";
    msg.Title = title;
    msg.Url = "http://nuvik.example/go";
    msg.Contents = "첫 줄\r\n둘째 줄";
    msg.JsonString = R"({"sessionId":")" + key + R"(","id":")" + id +
                     R"(","type":"MSG01","title":")" + title +
                     R"(","url":"http://nuvik.example/go","contents":"첫 줄\n둘째 줄"})";
    return msg;
}

std::vector<std::string> Titles(const std::vector<TJsonMsg>& messages) {
    std::vector<std::string> titles;
    for (const TJsonMsg& msg : messages) {
        titles.push_back(msg.Title);
    }
    return titles;
}

// A file that cannot be opened yields an empty string, so DiskBytes still works when there is no
// -wal file.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every byte SQLite has on disk for file: the database and its log.
std::string DiskBytes(const fs::path& file) {
    return ReadAll(file) + ReadAll(file.string() + "-wal");
}

// Opens a separate connection with a one-second wait and returns only the first result row, which
// SQLite sets to "ok" for a sound file; no row gives an empty string.
std::string IntegrityCheck(const fs::path& file) {
    TSqliteDatabase db = TSqliteDatabase::Open(file, 1s);
    TSqliteStatement check = db.Prepare("PRAGMA integrity_check");
    return check.Step() ? std::string(check.ColumnText(0)) : "";
}

// Runs body in a child process and returns its exit status (body's return value).
template <typename Body>
int InChild(Body body) {
    // Forking keeps process-wide changes made by body (user id, file size limit, signal handling)
    // out of the test runner.
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            // 98 marks an exception that escaped body, so it cannot be mistaken for an ordinary 0
            // or 1 result.
            code = 98;
        }
        // _exit skips atexit handlers and gtest's teardown, which belong to the parent.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports 128 plus the signal number, so it can never read as
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class HistoryTest : public ::testing::Test {
protected:
    // The "data" folder does not exist yet, so TMessageHistory must create it; the round-trip test
    // checks the folder's mode.
    fs::path File() const { return Temp.Path() / "data" / kHistoryFileName; }
    test::TempFolder Temp;
};

TEST_F(HistoryTest, RoundTripKeepsOrderAndFieldsButNeverTheSessionKey) {
    {
        // Closing this instance before reopening proves the messages come from disk and not from
        // memory.
        TMessageHistory history(File());
        history.Store(kAlice, Message("1", "첫째"), kNow);
        history.Store(kAlice, Message("2", "둘째"), kNow + 1);
        history.Store(kAlice, Message("3", "셋째"), kNow + 2);
    }
    TMessageHistory reopened(File());
    const std::vector<TJsonMsg> kept = reopened.Load(kAlice);
    ASSERT_EQ(Titles(kept), (std::vector<std::string>{"첫째", "둘째", "셋째"}));
    const TJsonMsg expected = Message("3", "셋째");
    EXPECT_EQ(kept[2].MsgId, expected.MsgId);
    EXPECT_EQ(kept[2].MsgType, expected.MsgType);
    EXPECT_EQ(kept[2].Url, expected.Url);
    EXPECT_EQ(kept[2].Contents, expected.Contents);
    // The session key comes back blank even though every stored message carried one.
    EXPECT_EQ(kept[2].SessionId, "");
    EXPECT_EQ(kept[2].JsonString.find("sessionId"), std::string::npos);
    EXPECT_NE(kept[2].JsonString.find(R"("title":)"), std::string::npos);
    EXPECT_EQ(DiskBytes(File()).find("SESSION-KEY-0042"), std::string::npos);

    struct stat info{};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(File().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The -wal file must still exist after the reopen and must also be private.
    ASSERT_EQ(stat((File().string() + "-wal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(KeptMessageText, DropsTheSessionMemberInAnyLetterCase) {
    TJsonMsg msg = Message("7", "t");
    // Only the top-level member is dropped, whatever its letter case; the nested member of the
    // same name and the numeric id stay as they are.
    msg.JsonString = R"({"SESSIONID":"k","id":7,"title":"t","nested":{"sessionId":"stays"}})";
    EXPECT_EQ(KeptMessageText(msg), R"({"id":7,"title":"t","nested":{"sessionId":"stays"}})");
}

TEST_F(HistoryTest, UsersAndServersNeverSeeEachOthersMessages) {
    TMessageHistory history(File());
    history.Store(kAlice, Message("1", "alice"), kNow);
    history.Store(kBob, Message("1", "bob"), kNow);
    history.Store(kAliceElsewhere, Message("1", "alice elsewhere"), kNow);
    // The server key ignores blanks around it and letter case; the login ID is exact.
    history.Store({" NUVIK.example:8080 ", "alice"}, Message("2", "alice again"), kNow);
    // Differs from kAlice only in the case of the login, so it counts as another user.
    history.Store({"nuvik.example:8080", "Alice"}, Message("1", "capital Alice"), kNow);

    EXPECT_EQ(Titles(history.Load(kAlice)), (std::vector<std::string>{"alice", "alice again"}));
    EXPECT_EQ(Titles(history.Load(kBob)), std::vector<std::string>{"bob"});
    EXPECT_EQ(Titles(history.Load(kAliceElsewhere)),
              std::vector<std::string>{"alice elsewhere"});
    EXPECT_TRUE(history.Load({"nobody.example", "alice"}).empty());

    // Bob and Alice on the other server each have a message with id "1"; both survive because the
    // delete is limited to the account.
    history.DeleteById(kAlice, "1");
    EXPECT_EQ(Titles(history.Load(kAlice)), std::vector<std::string>{"alice again"});
    EXPECT_EQ(history.Count(kBob), 1);
    EXPECT_EQ(history.Count(kAliceElsewhere), 1);
}

TEST_F(HistoryTest, DeleteByIdRemovesEveryMessageWithThatId) {
    TMessageHistory history(File());
    // Ids stored in order a, b, a, "", A; deleting "a" removes both copies but leaves "A", and the
    // empty id is an ordinary id that only the second delete removes.
    for (const char* id : {"a", "b", "a", "", "A"}) {
        history.Store(kAlice, Message(id, std::string("m-") + id), kNow);
    }
    history.DeleteById(kAlice, "a");
    EXPECT_EQ(Titles(history.Load(kAlice)), (std::vector<std::string>{"m-b", "m-", "m-A"}));
    history.DeleteById(kAlice, "");
    EXPECT_EQ(Titles(history.Load(kAlice)), (std::vector<std::string>{"m-b", "m-A"}));
}

TEST_F(HistoryTest, PruneDropsExpiredMessagesThenAllButTheNewest) {
    TMessageHistory history(File());
    history.Store(kAlice, Message("1", "40 days"), kNow - 40 * kDay);
    history.Store(kAlice, Message("2", "31 days"), kNow - 31 * kDay);
    history.Store(kAlice, Message("3", "29 days"), kNow - 29 * kDay);
    history.Store(kAlice, Message("4", "today"), kNow);
    history.Store(kBob, Message("1", "bob, 40 days"), kNow - 40 * kDay);

    // With the cutoff at thirty days, the 40- and 31-day messages go, so 2 are removed; the 29-day
    // one is newer than the cutoff and stays.
    EXPECT_EQ(history.Prune(kAlice, kNow - 30 * kDay, 10000), 2);
    EXPECT_EQ(Titles(history.Load(kAlice)), (std::vector<std::string>{"29 days", "today"}));
    EXPECT_EQ(history.Count(kBob), 1);  // only the signed-in account is pruned

    for (int i = 0; i < 12; ++i) {
        history.Store(kBob, Message(std::to_string(i), "n" + std::to_string(i)), kNow);
    }
    // Bob has 13 messages: the 40-day one is dropped by age, then the cap of 10 drops n0 and n1,
    // for 3 in all. All twelve share one time, so the order they were stored decides which are
    // newest.
    EXPECT_EQ(history.Prune(kBob, kNow - 30 * kDay, 10), 3);
    const std::vector<TJsonMsg> kept = history.Load(kBob);
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept.front().Title, "n2");
    EXPECT_EQ(kept.back().Title, "n11");
}

TEST_F(HistoryTest, DeleteAllLeavesNoTraceOfTheTextsOnDisk) {
    {
        TMessageHistory history(File());
        history.Store(kAlice, Message("1", "secret-approval-notice"), kNow);
        history.Store(kBob, Message("1", "secret-approval-notice"), kNow);
        // Removes every account's messages, not only one account's.
        history.DeleteAll();
        EXPECT_EQ(history.Count(kAlice), 0);
        history.Store(kAlice, Message("2", "after"), kNow);  // the file stays usable
    }
    // The text must be gone from the database and from its log, not merely hidden by a delete.
    EXPECT_EQ(DiskBytes(File()).find("secret-approval-notice"), std::string::npos);
    EXPECT_EQ(TMessageHistory(File()).Count(kAlice), 1);
}

// ---- faults ----

TEST_F(HistoryTest, DamagedFileIsMovedAsideAndANewOneStarted) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"not a database",
         [](const fs::path& file) {
             // 8192 'x' bytes followed by text cannot be read as a database header.
             std::ofstream(file, std::ios::binary | std::ios::trunc)
                 << std::string(8192, 'x') << "garbage";
         }},
        {"damaged page",
         [](const fs::path& file) {
             {
                 TMessageHistory history(file);
                 // 300 rows of 200 bytes take about 60000 bytes, so the overwrite at 12288 to
                 // 24575 falls inside the file.
                 for (int i = 0; i < 300; ++i) {
                     history.Store(kAlice, Message(std::to_string(i), std::string(200, 'p')), kNow);
                 }
             }
             // Fold the log into the file, then scribble over pages in the middle.
             {
                 TSqliteDatabase db = TSqliteDatabase::Open(file, 1s);
                 // TRUNCATE copies the log into the main file and empties the log, so the damage
                 // cannot be masked by log pages on the next open.
                 db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
             }
             std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
             out.seekp(3 * 4096);
             out << std::string(3 * 4096, '\x5a');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so a file moved aside in one case cannot be found by the
        // next.
        test::TempFolder temp;
        const fs::path file = temp.Path() / "data" / kHistoryFileName;
        fs::create_directories(file.parent_path());
        c.damage(file);
        const std::string damagedBytes = ReadAll(file);

        TMessageHistory history(file);
        ASSERT_TRUE(history.MovedAside().has_value());
        const fs::path aside = *history.MovedAside();
        EXPECT_EQ(aside.parent_path(), file.parent_path());
        // rfind at position 0 is a starts-with test: the moved file keeps the base name with a
        // suffix after it.
        EXPECT_EQ(aside.filename().string().rfind("messages.db.corrupt-", 0), 0u)
            << aside.filename();
        EXPECT_EQ(ReadAll(aside), damagedBytes);  // kept for whoever wants to rescue it

        history.Store(kAlice, Message("n", "new"), kNow);
        EXPECT_EQ(Titles(history.Load(kAlice)), std::vector<std::string>{"new"});
        // The new file works and passes SQLite's own check.
        EXPECT_EQ(IntegrityCheck(file), "ok");
    }
}

TEST_F(HistoryTest, LockedFileFailsAfterTheWaitAndWorksOnceReleased) {
    // A 50 ms wait makes a held lock fail fast.
    TMessageHistory history(File(), 50ms);
    history.Store(kAlice, Message("1", "before"), kNow);
    {
        // A second connection that does not wait takes an exclusive lock, so the Store below must
        // give up after its 50 ms wait.
        TSqliteDatabase other = TSqliteDatabase::Open(File(), 0ms);
        other.Exec("BEGIN EXCLUSIVE");
        try {
            history.Store(kAlice, Message("2", "while locked"), kNow);
            ADD_FAILURE() << "a locked file must not take a write";
        } catch (const ESqliteError& e) {
            // SQLITE_BUSY shows the failure came from the lock, not from damage or I/O.
            EXPECT_EQ(e.Code(), SQLITE_BUSY) << e.what();
        }
        other.Exec("ROLLBACK");
    }
    history.Store(kAlice, Message("3", "after"), kNow);
    // The refused message was not saved later, and the file still takes writes once the lock is
    // released.
    EXPECT_EQ(Titles(history.Load(kAlice)), (std::vector<std::string>{"before", "after"}));
}

TEST_F(HistoryTest, FolderThatCannotBeCreatedFailsToOpen) {
    // A plain file named "data" blocks creating the folder, so the constructor must throw.
    std::ofstream(Temp.Path() / "data") << "a file where the folder should be";
    EXPECT_THROW(TMessageHistory history(File()), std::exception);
}

TEST_F(HistoryTest, ReadOnlyFileRefusesWritesWithAnError) {
    {
        TMessageHistory history(File());
        history.Store(kAlice, Message("1", "kept"), kNow);
    }
    // Root writes through any mode: the child gives up root first.
    const int status = InChild([&] {
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            // Handing every file to kNobody lets the child keep working on them after it stops
            // being root, including the chmod calls below.
            for (const auto& entry : fs::recursive_directory_iterator(Temp.Path())) {
                chown(entry.path().c_str(), kNobody, kNobody);
            }
            chown(Temp.Path().c_str(), kNobody, kNobody);
            // The group is set first because a process that is no longer root cannot change its
            // group; 2 marks a failed switch.
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                return 2;
            }
        }
        chmod(File().c_str(), 0400);
        chmod((File().string() + "-wal").c_str(), 0400);
        // A 0500 folder also blocks creating new files beside the database, so no write can take
        // another path.
        chmod(File().parent_path().c_str(), 0500);
        try {
            // Opening or storing may throw; either counts as a refusal.
            TMessageHistory history(File(), 50ms);
            history.Store(kAlice, Message("2", "refused"), kNow);
        } catch (const std::exception&) {
            return 0;  // refused with an error, no crash
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    // Restoring the modes lets the parent reopen the file and see that only the earlier message is
    // there.
    chmod(File().parent_path().c_str(), 0700);
    chmod(File().c_str(), 0600);
    EXPECT_EQ(Titles(TMessageHistory(File()).Load(kAlice)), std::vector<std::string>{"kept"});
}

TEST_F(HistoryTest, FullDiskFailsWithAnErrorAndKeepsEveryStoredMessage) {
    // This message is stored before any limit applies; it is the +1 in the final count.
    TMessageHistory(File()).Store(kAlice, Message("0", "first"), kNow);
    const fs::path countFile = Temp.Path() / "stored";
    // A file size limit stands in for a full disk: writes past it fail with EFBIG.
    const int status = InChild([&] {
        // Ignoring SIGXFSZ turns a write past the limit into an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Opening before the limit is set means only the Store calls meet it.
        TMessageHistory history(File(), 50ms);
        const rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int stored = 0;
        try {
            // 100000 writes of 500 bytes go far past 256 KiB, so the loop ends in an exception; 1
            // means it never did.
            for (int i = 1; i < 100000; ++i) {
                history.Store(kAlice, Message(std::to_string(i), std::string(500, 'f')), kNow);
                ++stored;
            }
        } catch (const ESqliteError&) {
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            // The limit is lifted first, or writing the count file could fail as well.
            setrlimit(RLIMIT_FSIZE, &none);
            std::ofstream(countFile) << stored;
            return 0;
        }
        return 1;
    });
    ASSERT_EQ(status, 0);
    const int stored = std::stoi(ReadAll(countFile));
    EXPECT_GT(stored, 0);
    TMessageHistory history(File());
    EXPECT_EQ(history.Count(kAlice), stored + 1);  // every Store that returned is there
    // A Store that failed part way must not leave the file damaged.
    EXPECT_EQ(IntegrityCheck(File()), "ok");
}

TEST_F(HistoryTest, TwoProcessesWritingTogetherLoseNothingAndCorruptNothing) {
    TMessageHistory(File()).Count(kAlice);  // the file exists before both start
    constexpr int kEach = 300;
    std::vector<pid_t> children;
    // Each child writes kEach messages to Alice's account and kEach to its own, so Alice ends with
    // 3 * kEach and Bob with kEach.
    for (const THistoryAccount* account : {&kAlice, &kBob}) {
        const pid_t pid = fork();
        if (pid == 0) {
            int code = 0;
            try {
                // A five-second wait makes each process queue behind the other's lock instead of
                // failing.
                TMessageHistory history(File(), 5000ms);
                for (int i = 0; i < kEach; ++i) {
                    history.Store(kAlice, Message(std::to_string(i), account->LoginId), kNow);
                    history.Store(*account, Message(std::to_string(i), "own"), kNow);
                    // Every 50th step also reads and prunes while the other process writes; with a
                    // cutoff of 0, messages stored at kNow are not old enough to drop.
                    if (i % 50 == 0) {
                        history.Load(kAlice);
                        history.Prune(*account, 0, kMaxKeptMessages);
                    }
                }
            } catch (const std::exception& e) {
                // The child's errors cannot reach the parent's test results, so they go to stderr
                // and the exit code carries the outcome.
                std::fprintf(stderr, "child: %s\n", e.what());
                code = 1;
            }
            _exit(code);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(IntegrityCheck(File()), "ok");
    TMessageHistory history(File());
    EXPECT_EQ(history.Count(kAlice), 3 * kEach);
    EXPECT_EQ(history.Count(kBob), kEach);
}

}  // namespace
}  // namespace nuvik
