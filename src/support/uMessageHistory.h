// The kept messages of earlier runs: an SQLite file holding every accepted message of each user
// and server, so that a restart does not empty the list. The session key is never written: the
// stored text is the message without its "sessionId" member.
//
// Faults: every operation throws ESqliteError when the file cannot be used (locked by another
// process past the wait, read-only, disk full). A damaged file is moved aside with a time stamp
// and a new one started; the operation is then tried once more on the new file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uRecords.h"
#include "uSqlite.h"

namespace nuvik {

inline constexpr const char* kHistoryFileName = "messages.db";
// A damaged file is renamed to its name + this + a time stamp.
inline constexpr const char* kCorruptFileInfix = ".corrupt-";
inline constexpr int kDefaultKeepDays = 30;
inline constexpr int kMaxKeepDays = 36500;
inline constexpr int kMaxKeptMessages = 10000;
inline constexpr std::chrono::milliseconds kHistoryBusyTimeout{500};

// Whose messages a row is: the server address and the login ID of the sign-in.
struct THistoryAccount {
    std::string Server;
    std::string LoginId;
};

// The server address as a row key: blanks around it dropped, ASCII letters in lower case.
std::string HistoryServerKey(std::string_view server);

// The text that is stored for msg: its JSON text without the "sessionId" member (any letter
// case), compact. Throws the JSON model's errors for a text that does not parse.
std::string KeptMessageText(const TJsonMsg& msg);

// A stored message as the store holds it: the fields read back from its stored text; SessionId
// stays empty.
TJsonMsg KeptMessageFromText(std::string_view text);

class TMessageHistory {
public:
    // Opens the file, creating it (mode 0600, its folder 0700) when missing. A damaged file is
    // moved aside first; MovedAside() then names where it went.
    explicit TMessageHistory(std::filesystem::path file,
                             std::chrono::milliseconds busyTimeout = kHistoryBusyTimeout);
    TMessageHistory(const TMessageHistory&) = delete;
    TMessageHistory& operator=(const TMessageHistory&) = delete;

    // Appends one accepted message; receivedAt in seconds since the epoch.
    void Store(const THistoryAccount& account, const TJsonMsg& msg, std::int64_t receivedAt);
    // Every kept message of account, oldest first.
    std::vector<TJsonMsg> Load(const THistoryAccount& account);
    // Removes the messages of account received before cutoff, then all but the newest maxCount.
    // Returns how many went.
    std::int64_t Prune(const THistoryAccount& account, std::int64_t cutoff, int maxCount);
    // Removes the messages of account whose id equals msgId byte for byte.
    void DeleteById(const THistoryAccount& account, std::string_view msgId);
    // Removes every kept message of every account and shrinks the file, so nothing of them stays
    // on the disk.
    void DeleteAll();
    std::int64_t Count(const THistoryAccount& account);

    const std::filesystem::path& File() const { return m_file; }
    // Where a damaged file was moved, once that has happened (the latest move).
    const std::optional<std::filesystem::path>& MovedAside() const { return m_movedAside; }
    // Tells and forgets that a damaged file was moved aside.
    std::optional<std::filesystem::path> TakeMovedAside() { return std::exchange(m_movedAside, {}); }

private:
    void OpenFile();
    void OpenOrMoveAside();
    void PrepareSchema();
    void MoveAside();
    std::int64_t AccountId(const THistoryAccount& account);
    // Runs step; a damaged file is moved aside and step runs once more on a new file.
    template <typename Step>
    auto Guarded(Step step) -> decltype(step());

    std::filesystem::path m_file;
    std::chrono::milliseconds m_busyTimeout;
    std::optional<std::filesystem::path> m_movedAside;
    std::map<std::pair<std::string, std::string>, std::int64_t> m_accounts;
    // Declared after the connection so that they are finalised before it closes.
    TSqliteDatabase m_db;
    TSqliteStatement m_insert;
};

}  // namespace nuvik
