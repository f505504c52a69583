/*
 * Wraps an SQLite connection and its prepared statements in move-only owners that free their
 * handles on destruction, and turns every failing result code into an ESqliteError.
 * TSqliteDatabase::Open yields the connection, and Prepare hands out TSqliteStatement objects.
 * Each statement keeps the raw connection pointer only to read its error code and message. A
 * statement is used in this order: bind, step until false, then Reset before binding again.
 */
#include "uSqlite.h"

#include <sqlite3.h>

#include <utility>

namespace nuvik {

namespace {

// The text names the code too, so a log line tells a locked file from a full disk.
std::string Described(int code, const std::string& detail) {
    // Example: SQLITE_BUSY with its usual message gives "database is locked (5)".
    return detail + " (" + std::to_string(code) + ")";
}

[[noreturn]] void Throw(sqlite3* db, int rc) {
    // With a connection, its extended code and message describe the failure. Without one, only rc
    // is known, and sqlite3_errstr gives its generic text.
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    const std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw ESqliteError(code, Described(code, detail));
}

}  // namespace

bool ESqliteError::IsCorrupt() const {
    // Code() strips the extended bits, so extended variants of either code count as corrupt too.
    return Code() == SQLITE_CORRUPT || Code() == SQLITE_NOTADB;
}

// ---- statements ----

TSqliteStatement::TSqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) {
    // The length is passed, so sql need not end in NUL. PERSISTENT tells SQLite the statement will
    // be kept and reused.
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        Throw(db, rc);
    }
}

TSqliteStatement::~TSqliteStatement() {
    sqlite3_finalize(m_stmt);
}

// The source is left with null handles, so its destructor's finalize does nothing.
TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept {
    if (this != &other) {
        // The statement this object held is finalized before it takes over the other's.
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void TSqliteStatement::Check(int rc) const {
    if (rc != SQLITE_OK) {
        Throw(m_db, rc);
    }
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the view may end right
    // after the call.
    Check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

bool TSqliteStatement::Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The statement keeps the failure until reset; reset now so the next use starts clean.
    const int code = sqlite3_extended_errcode(m_db);
    const std::string detail = sqlite3_errmsg(m_db);
    sqlite3_reset(m_stmt);
    throw ESqliteError(code, Described(code, detail));
}

void TSqliteStatement::Run() {
    // Any rows are stepped past unread; a failure still throws from Step.
    while (Step()) {
    }
}

void TSqliteStatement::Reset() noexcept {
    sqlite3_reset(m_stmt);
    // Reset alone keeps the bound values; clearing them makes unbound parameters NULL on the next
    // use.
    sqlite3_clear_bindings(m_stmt);
}

std::int64_t TSqliteStatement::ColumnInt64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::string_view TSqliteStatement::ColumnText(int column) const {
    // sqlite3_column_text is called before sqlite3_column_bytes so that the byte count is for the
    // text form. A NULL column gives a null pointer, which is returned as an empty view.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (text == nullptr) {
        return {};
    }
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))};
}

// ---- the connection ----

TSqliteDatabase::~TSqliteDatabase() {
    Close();
}

TSqliteDatabase::TSqliteDatabase(TSqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)) {}

TSqliteDatabase& TSqliteDatabase::operator=(TSqliteDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

TSqliteDatabase TSqliteDatabase::Open(const std::filesystem::path& file,
                                      std::chrono::milliseconds busyTimeout) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                      SQLITE_OPEN_PRIVATECACHE;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // sqlite3_open_v2 may hand back a handle even when it fails. Owning it first means the exit
    // through Throw still closes it, and Throw can read the handle's message.
    TSqliteDatabase database(db);  // closes db whatever happens next
    if (rc != SQLITE_OK) {
        Throw(db, rc);
    }
    // With extended codes on, ESqliteError holds values whose low byte is still the primary code.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    return database;
}

void TSqliteDatabase::Exec(std::string_view sql) {
    // sqlite3_exec reads up to a NUL, so the view is copied into a terminated string.
    const std::string text(sql);
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Throw(m_db, rc);
    }
}

TSqliteStatement TSqliteDatabase::Prepare(std::string_view sql) {
    return TSqliteStatement(m_db, sql);
}

std::int64_t TSqliteDatabase::QueryInt64(std::string_view sql) {
    TSqliteStatement statement = Prepare(sql);
    // The temporary statement is finalized on return. A NULL first column also reads as 0.
    return statement.Step() ? statement.ColumnInt64(0) : 0;
}

std::int64_t TSqliteDatabase::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

std::int64_t TSqliteDatabase::Changes() const {
    return sqlite3_changes64(m_db);
}

void TSqliteDatabase::Close() noexcept {
    if (m_db != nullptr) {
        // close_v2 lets the connection close once any statements still open are finalized. Nulling
        // m_db makes a second Close, and the destructor after it, do nothing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

}  // namespace nuvik
