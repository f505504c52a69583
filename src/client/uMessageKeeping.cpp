// The controller's kept messages: written in the reception hand-over before anything shows the
// message, loaded at sign-in, deleted with the list's deletes. A file that cannot be used never
// stops reception: the message stays in the list, the fault is logged and told once.
#include "uMessageKeeping.h"

#include <charconv>
#include <chrono>
#include <system_error>

#include "uClientMain.h"
#include "uErrors.h"
#include "uLoginSession.h"

namespace nuvik {

namespace {

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool SameAccount(const THistoryAccount& a, const THistoryAccount& b) {
    return HistoryServerKey(a.Server) == HistoryServerKey(b.Server) && a.LoginId == b.LoginId;
}

// Damaged files moved aside hold kept messages too.
void RemoveMovedAsideFiles(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + kCorruptFileInfix;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

}  // namespace

int KeepDaysFromText(std::string_view text) {
    text = TrimControls(text);
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || days < 1 ||
        days > kMaxKeepDays) {
        return kDefaultKeepDays;
    }
    return days;
}

// ---- the file ----

TMessageHistory* TfrmClient::OpenHistory() {
    if (m_history) {
        return m_history.get();
    }
    if (m_historyFailed) {
        return nullptr;
    }
    try {
        if (m_platform.Paths.DataFolder.empty()) {
            throw Exception("no data folder");
        }
        m_history = std::make_unique<TMessageHistory>(m_platform.Paths.HistoryFile());
        NoteMovedAside();
        return m_history.get();
    } catch (const std::exception& e) {
        HistoryFailed(e);
        return nullptr;
    }
}

void TfrmClient::HistoryFailed(const std::exception& failure) {
    WriteLogLine(kLogKeepFailed + std::string(failure.what()) + " (" +
                 m_platform.Paths.HistoryFile().string() + ")");
    m_history.reset();
    m_historyFailed = true;
    QueueKeepNotice(kTextKeepFailed);
}

void TfrmClient::NoteMovedAside() {
    if (!m_history) {
        return;
    }
    if (const auto aside = m_history->TakeMovedAside()) {
        WriteLogLine(kLogKeptFileMoved + aside->string());
        QueueKeepNotice(kTextKeptFileMoved);
    }
}

// The notice waits for a moment where a box does not hold up a message on its way.
void TfrmClient::QueueKeepNotice(const std::string& text) {
    if (!m_toldKeepNotices.contains(text)) {
        m_pendingKeepNotice = text;
    }
}

void TfrmClient::ShowPendingKeepNotice() {
    if (m_pendingKeepNotice.empty()) {
        return;
    }
    const std::string text = std::move(m_pendingKeepNotice);
    m_pendingKeepNotice.clear();
    m_toldKeepNotices.insert(text);
    try {
        ShowMsgBox(text);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

// ---- the operations ----

void TfrmClient::StoreAcceptedMessage(const TJsonMsg& msg) noexcept {
    try {
        if (!m_keepApplied || !m_keptAccount) {
            return;
        }
        if (TMessageHistory* history = OpenHistory()) {
            history->Store(*m_keptAccount, msg, NowSeconds());
            // A long run stays within the cap too; pruning now and then keeps the cost of one
            // message small.
            if (++m_storedSincePrune >= kKeptPruneInterval) {
                m_storedSincePrune = 0;
                PruneKept(*history);
            }
            NoteMovedAside();
        }
    } catch (const std::exception& e) {
        try {
            HistoryFailed(e);
        } catch (...) {
        }
    }
}

// At a successful sign-in. A different user or server than the last sign-in of this run gets
// the list of its own kept messages; the same one keeps the list it has (it already holds
// everything of this run).
void TfrmClient::LoadKeptMessages() {
    const THistoryAccount account{edSvrIP, edLoginID};
    const bool sameAccount = m_keptAccount && SameAccount(*m_keptAccount, account);
    m_keptAccount = account;
    if (!m_keepApplied) {
        return;
    }
    m_historyFailed = false;  // each sign-in tries the file again
    if (TMessageHistory* history = OpenHistory()) {
        try {
            PruneKept(*history);
            if (!sameAccount) {
                ReplaceListWithKept(history->Load(account));
            }
            NoteMovedAside();
        } catch (const std::exception& e) {
            HistoryFailed(e);
        }
    }
    ShowPendingKeepNotice();
}

void TfrmClient::PruneKept(TMessageHistory& history) {
    const std::int64_t days = KeepDaysFromText(edKeepDays);
    history.Prune(*m_keptAccount, NowSeconds() - days * kSecondsPerDay, kMaxKeptMessages);
}

void TfrmClient::ReplaceListWithKept(std::vector<TJsonMsg> kept) {
    MessageList.Clear();
    for (const TJsonMsg& msg : kept) {
        MessageList.AddJsonMsg(msg);
    }
    WriteLogLine(kLogKeptLoaded + std::to_string(kept.size()));
    RefreshMessageList();
}

void TfrmClient::DeleteMessagesById(const std::string& pageId) {
    const std::vector<std::string> removed = MessageList.DeleteByPageId(pageId);
    if (!removed.empty()) {
        // Older messages with this id may still be on their way to the page.
        RestartPendingListFill();
    }
    if (!m_keepApplied || !m_keptAccount || removed.empty()) {
        return;
    }
    try {
        if (TMessageHistory* history = OpenHistory()) {
            for (const std::string& msgId : removed) {
                history->DeleteById(*m_keptAccount, msgId);
            }
            NoteMovedAside();
        }
    } catch (const std::exception& e) {
        HistoryFailed(e);
    }
}

// After the settings were saved: turning keeping on starts with the next message; turning it off
// writes nothing more and asks whether to delete what is kept.
void TfrmClient::ApplyKeepSetting() {
    if (cbKeepMessages == m_keepApplied) {
        return;
    }
    m_keepApplied = cbKeepMessages;
    m_historyFailed = false;
    if (!m_keepApplied) {
        AskToDeleteKeptMessages();
    }
}

void TfrmClient::AskToDeleteKeptMessages() {
    m_history.reset();
    const std::filesystem::path file = m_platform.Paths.HistoryFile();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return;
    }
    if (!m_platform.Dialogs.AskOkCancel(kTextAskDeleteKept, kApplicationTitle)) {
        return;
    }
    try {
        TMessageHistory history(file);
        history.DeleteAll();
        RemoveMovedAsideFiles(file);
        WriteLogLine(kLogKeptDeleted);
    } catch (const std::exception& e) {
        WriteLogLine(kLogKeepFailed + std::string(e.what()) + " (" + file.string() + ")");
    }
}

}  // namespace nuvik
