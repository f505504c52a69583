// A small owner of an SQLite connection and its prepared statements. Every failure throws
// ESqliteError carrying SQLite's result code, so callers can tell a corrupt file from a full disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "uErrors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nuvik {

class ESqliteError : public Exception {
public:
    ESqliteError(int extendedCode, const std::string& message)
        : Exception(message), m_code(extendedCode) {}
    // The primary result code (SQLITE_CORRUPT, SQLITE_FULL, ...).
    int Code() const { return m_code & 0xFF; }
    int ExtendedCode() const { return m_code; }
    // The file is damaged or is not a database at all.
    bool IsCorrupt() const;

private:
    int m_code;
};

class TSqliteStatement {
public:
    TSqliteStatement() = default;
    TSqliteStatement(sqlite3* db, std::string_view sql);
    ~TSqliteStatement();
    TSqliteStatement(TSqliteStatement&& other) noexcept;
    TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Parameters count from 1. Texts are copied by SQLite.
    TSqliteStatement& Bind(int index, std::int64_t value);
    TSqliteStatement& Bind(int index, std::string_view text);
    // One step: true while a row is there to read, false when done.
    bool Step();
    // Steps to the end; for statements that return no rows.
    void Run();
    // Ready for the next use; bindings cleared.
    void Reset() noexcept;

    std::int64_t ColumnInt64(int column) const;
    // Valid until the next Step or Reset.
    std::string_view ColumnText(int column) const;

private:
    void Check(int rc) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

class TSqliteDatabase {
public:
    TSqliteDatabase() = default;
    ~TSqliteDatabase();
    TSqliteDatabase(TSqliteDatabase&& other) noexcept;
    TSqliteDatabase& operator=(TSqliteDatabase&& other) noexcept;
    TSqliteDatabase(const TSqliteDatabase&) = delete;
    TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

    // Opens (creating when missing) the file for reading and writing, and waits up to busyTimeout
    // for a lock that another connection holds.
    static TSqliteDatabase Open(const std::filesystem::path& file,
                                std::chrono::milliseconds busyTimeout);

    bool IsOpen() const { return m_db != nullptr; }
    // Runs one or more statements that need no parameters.
    void Exec(std::string_view sql);
    TSqliteStatement Prepare(std::string_view sql);
    // The first column of the first row of a query, as an integer (0 when there is no row).
    std::int64_t QueryInt64(std::string_view sql);
    std::int64_t LastInsertRowId() const;
    // Rows changed by the last statement.
    std::int64_t Changes() const;
    void Close() noexcept;

private:
    explicit TSqliteDatabase(sqlite3* db) : m_db(db) {}

    sqlite3* m_db = nullptr;
};

}  // namespace nuvik
