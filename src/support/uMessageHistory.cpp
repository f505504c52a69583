#include "uMessageHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <system_error>

#include "uJSON.h"
#include "uText.h"

namespace nuvik {

namespace fs = std::filesystem;

namespace {

// Matched ignoring letter case, so "SessionID" is dropped too.
constexpr const char* kSessionMember = "sessionId";
constexpr std::size_t kStampCapacity = 32;
constexpr int kSchemaVersion = 1;
constexpr int kCorruptCode = 11;  // SQLITE_CORRUPT, without pulling sqlite3.h into this module

// WAL with synchronous=NORMAL: a commit is in the WAL file (the kernel's cache) when Store
// returns, so killing the program loses nothing; only a power cut can take the last commits, and
// even then the file stays consistent. FULL would add an fsync to every message on the main
// thread.
constexpr const char* kOpenPragmas =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA secure_delete=ON;"
    "PRAGMA foreign_keys=OFF;";

// UNIQUE(server, login) lets AccountId's INSERT OR IGNORE add at most one row per account; seq,
// the row id, gives the insertion order that Load and Prune rely on.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS accounts("
    " id INTEGER PRIMARY KEY, server TEXT NOT NULL, login TEXT NOT NULL,"
    " UNIQUE(server, login));"
    "CREATE TABLE IF NOT EXISTS messages("
    " seq INTEGER PRIMARY KEY, account INTEGER NOT NULL, received INTEGER NOT NULL,"
    " msg_id TEXT NOT NULL, json TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS messages_by_account ON messages(account);";

// The format yields 15 characters, well inside the buffer; strftime's returned length bounds the
// string.
std::string StampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[kStampCapacity];
    return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
}

// Appends to the whole name rather than replacing the extension: "messages.db" with "-wal" gives
// "messages.db-wal", the name SQLite uses.
fs::path WithSuffix(const fs::path& file, const std::string& suffix) {
    return fs::path(file.string() + suffix);
}

// The folder 0700 and the file 0600 before SQLite opens it; SQLite gives its -wal and -shm files
// the mode of the database file.
void CreatePrivateFile(const fs::path& file) {
    const fs::path folder = file.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder);  // throws when it cannot
        ::chmod(folder.c_str(), 0700);
    }
    // No O_TRUNC, so an existing database keeps its contents; the mode argument applies only on
    // creation, hence the fchmod that follows for a file that already existed.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        throw ESqliteError(14 /* SQLITE_CANTOPEN */,
                           "cannot open " + file.string() + ": " +
                               std::generic_category().message(error));
    }
    ::fchmod(fd, 0600);
    ::close(fd);
}

// Looks the member up first, so an absent member gives an empty string without calling getText.
std::string OptionalText(const TJSONObject& root, std::string_view name) {
    return root.findValue(name) != nullptr ? root.getText(name) : std::string();
}

}  // namespace

// Example: "  Mail.Example.ORG\r\n" becomes "mail.example.org"; every byte up to space is trimmed,
// and non-ASCII bytes pass unchanged.
std::string HistoryServerKey(std::string_view server) {
    while (!server.empty() && static_cast<unsigned char>(server.front()) <= ' ') {
        server.remove_prefix(1);
    }
    while (!server.empty() && static_cast<unsigned char>(server.back()) <= ' ') {
        server.remove_suffix(1);
    }
    std::string key(server);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// parseText throws on bad JSON, so Store fails before it touches the database; a null member value
// is kept as a null entry.
std::string KeptMessageText(const TJsonMsg& msg) {
    const auto parsed = TJSONObject::parseText(msg.JsonString);
    TJSONObject kept;
    for (const auto& [name, value] : parsed->members()) {
        if (!SameTextIgnoringCase(name, kSessionMember)) {
            kept.put(name, value ? value->duplicate() : ValuePtr{});
        }
    }
    return kept.toText();
}

TJsonMsg KeptMessageFromText(std::string_view text) {
    const auto root = TJSONObject::parseText(text);
    TJsonMsg msg;
    msg.JsonString = std::string(text);
    msg.MsgId = OptionalText(*root, "id");
    msg.MsgType = OptionalText(*root, "type");
    msg.Title = OptionalText(*root, "title");
    msg.Url = OptionalText(*root, "url");
    msg.Contents = NormaliseLineBreaks(OptionalText(*root, "contents"));
    return msg;
}

// ---- the file ----

TMessageHistory::TMessageHistory(fs::path file, std::chrono::milliseconds busyTimeout)
    : m_file(std::move(file)), m_busyTimeout(busyTimeout) {
    OpenOrMoveAside();
}

void TMessageHistory::OpenFile() {
    m_insert = {};
    m_db.Close();
    m_accounts.clear();
    CreatePrivateFile(m_file);
    TSqliteDatabase db = TSqliteDatabase::Open(m_file, m_busyTimeout);
    db.Exec(kOpenPragmas);
    m_db = std::move(db);
    PrepareSchema();
}

void TMessageHistory::PrepareSchema() {
    // A damaged page may not show until it is read: check the whole file once at opening.
    {
        // Finished before the write below: an open read would make the write fail at once when
        // another process has written meanwhile.
        TSqliteStatement check = m_db.Prepare("PRAGMA quick_check");
        // quick_check returns the single row "ok" on success and problem descriptions otherwise;
        // only the first row is reported.
        if (!check.Step() || check.ColumnText(0) != "ok") {
            const std::string detail(check.ColumnText(0));
            throw ESqliteError(kCorruptCode, "database disk image is malformed: " + detail);
        }
    }
    // IMMEDIATE takes the write lock up front so that the tables and user_version commit together;
    // a failing ROLLBACK is swallowed so the original error is the one rethrown.
    m_db.Exec("BEGIN IMMEDIATE");
    try {
        m_db.Exec(kSchema);
        m_db.Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
        m_db.Exec("COMMIT");
    } catch (...) {
        try {
            m_db.Exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    // Prepared last, so a usable insert statement implies the schema exists.
    m_insert = m_db.Prepare(
        "INSERT INTO messages(account, received, msg_id, json) VALUES(?1, ?2, ?3, ?4)");
}

void TMessageHistory::OpenOrMoveAside() {
    try {
        OpenFile();
    } catch (const ESqliteError& e) {
        // Any other error leaves the connection closed, so Guarded will try to reopen on the next
        // operation.
        if (!e.IsCorrupt()) {
            m_insert = {};
            m_db.Close();
            throw;
        }
        MoveAside();
    }
}

void TMessageHistory::MoveAside() {
    m_insert = {};
    m_db.Close();
    fs::path aside = WithSuffix(m_file, kCorruptFileInfix + StampNow());
    // Two moves in the same second get "-2", "-3" and so on instead of overwriting the earlier
    // copy.
    for (int n = 2; fs::exists(aside); ++n) {
        aside = WithSuffix(m_file, kCorruptFileInfix + StampNow() + "-" + std::to_string(n));
    }
    // Unlike the renames after it, this one throws when it fails, so the damaged file is never
    // reopened as the current one.
    fs::rename(m_file, aside);
    std::error_code ignored;
    // The log of the damaged file belongs to it; the shared-memory index is rebuilt.
    if (fs::exists(WithSuffix(m_file, "-wal"), ignored)) {
        fs::rename(WithSuffix(m_file, "-wal"), WithSuffix(aside, "-wal"), ignored);
    }
    fs::remove(WithSuffix(m_file, "-shm"), ignored);
    m_movedAside = aside;
    // A corruption error from the fresh file is not caught here and propagates to the caller.
    OpenFile();
}

// The retry after MoveAside is not guarded: a second failure propagates. A step may have done part
// of its work before the error.
template <typename Step>
auto TMessageHistory::Guarded(Step step) -> decltype(step()) {
    if (!m_db.IsOpen()) {
        OpenOrMoveAside();
    }
    try {
        return step();
    } catch (const ESqliteError& e) {
        if (!e.IsCorrupt()) {
            throw;
        }
    }
    MoveAside();
    return step();
}

std::int64_t TMessageHistory::AccountId(const THistoryAccount& account) {
    // Login case matters, but server case and surrounding blanks do not: "Host " and "host" share
    // one id.
    auto key = std::make_pair(HistoryServerKey(account.Server), account.LoginId);
    if (const auto found = m_accounts.find(key); found != m_accounts.end()) {
        return found->second;
    }
    TSqliteStatement insert =
        m_db.Prepare("INSERT OR IGNORE INTO accounts(server, login) VALUES(?1, ?2)");
    insert.Bind(1, key.first).Bind(2, key.second).Run();
    TSqliteStatement select =
        m_db.Prepare("SELECT id FROM accounts WHERE server = ?1 AND login = ?2");
    select.Bind(1, key.first).Bind(2, key.second);
    // A missing row is reported as corruption so that Guarded moves the file aside.
    if (!select.Step()) {
        throw ESqliteError(kCorruptCode, "account row missing after insert");
    }
    const std::int64_t id = select.ColumnInt64(0);
    m_accounts.emplace(std::move(key), id);
    return id;
}

// ---- operations ----

void TMessageHistory::Store(const THistoryAccount& account, const TJsonMsg& msg,
                            std::int64_t receivedAt) {
    const std::string text = KeptMessageText(msg);
    Guarded([&] {
        const std::int64_t id = AccountId(account);
        // Reset before binding as well as after, so each Store starts from a reset statement even
        // if an earlier Run threw between the two.
        m_insert.Reset();
        m_insert.Bind(1, id).Bind(2, receivedAt).Bind(3, msg.MsgId).Bind(4, text);
        m_insert.Run();
        m_insert.Reset();
    });
}

std::vector<TJsonMsg> TMessageHistory::Load(const THistoryAccount& account) {
    return Guarded([&] {
        std::vector<TJsonMsg> messages;
        TSqliteStatement select =
            m_db.Prepare("SELECT json FROM messages WHERE account = ?1 ORDER BY seq");
        select.Bind(1, AccountId(account));
        while (select.Step()) {
            try {
                // A row that fails to parse is skipped.
                messages.push_back(KeptMessageFromText(select.ColumnText(0)));
            } catch (const std::exception&) {
                // A row we cannot read back is skipped, not a reason to lose the others.
            }
        }
        return messages;
    });
}

std::int64_t TMessageHistory::Prune(const THistoryAccount& account, std::int64_t cutoff,
                                    int maxCount) {
    return Guarded([&] {
        const std::int64_t id = AccountId(account);
        m_db.Exec("BEGIN IMMEDIATE");
        try {
            TSqliteStatement expired =
                m_db.Prepare("DELETE FROM messages WHERE account = ?1 AND received < ?2");
            expired.Bind(1, id).Bind(2, cutoff).Run();
            std::int64_t removed = m_db.Changes();
            // OFFSET maxCount picks the (maxCount+1)th newest seq. Example: seqs 1 to 5 with
            // maxCount 3 give 5,4,3,2,1, so OFFSET 3 selects 2, and rows 1 and 2 go. With maxCount
            // rows or fewer the subquery is NULL and nothing matches; maxCount 0 removes every
            // row.
            TSqliteStatement surplus = m_db.Prepare(
                "DELETE FROM messages WHERE account = ?1 AND seq <= (SELECT seq FROM messages"
                " WHERE account = ?1 ORDER BY seq DESC LIMIT 1 OFFSET ?2)");
            surplus.Bind(1, id).Bind(2, static_cast<std::int64_t>(maxCount)).Run();
            removed += m_db.Changes();
            m_db.Exec("COMMIT");
            return removed;
        } catch (...) {
            try {
                m_db.Exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    });
}

void TMessageHistory::DeleteById(const THistoryAccount& account, std::string_view msgId) {
    Guarded([&] {
        TSqliteStatement remove =
            m_db.Prepare("DELETE FROM messages WHERE account = ?1 AND msg_id = ?2");
        remove.Bind(1, AccountId(account)).Bind(2, msgId).Run();
    });
}

void TMessageHistory::DeleteAll() {
    Guarded([&] {
        // The cache must go too, because the account ids it holds no longer exist.
        m_db.Exec("DELETE FROM messages; DELETE FROM accounts;");
        m_accounts.clear();
        // Rewrites the file without the freed pages, then empties the log.
        m_db.Exec("VACUUM");
        m_db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    });
}

std::int64_t TMessageHistory::Count(const THistoryAccount& account) {
    return Guarded([&] {
        TSqliteStatement count = m_db.Prepare("SELECT count(*) FROM messages WHERE account = ?1");
        count.Bind(1, AccountId(account));
        // count(*) always yields a row; the zero is only a fallback.
        return count.Step() ? count.ColumnInt64(0) : std::int64_t{0};
    });
}

}  // namespace nuvik
