// The controller's message list page: the page's list mirrors the store newest first. The page
// selects, opens and deletes messages itself, through the page calls.
#include "uMessageListPage.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "uClientMain.h"
#include "uErrors.h"
#include "uJSON.h"
#include "uLoginSession.h"
#include "uPageScripts.h"

namespace nuvik {

namespace {

constexpr long long kMillisecondsPerSecond = 1000;
constexpr std::size_t kDateTextCapacity = 64;

// The decimal integer in text (blanks around it allowed); EConvertError otherwise.
int StrToInt(std::string_view text) {
    const std::string_view digits = TrimControls(text);
    int value = 0;
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (!digits.empty() && *first == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (digits.empty() || error != std::errc() || end != last) {
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
    return value;
}

std::tm LocalNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string CurrentDateTimeText() {
    const std::tm local = LocalNow();
    char text[kDateTextCapacity];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

std::string CurrentDateText() {
    const std::tm local = LocalNow();
    char text[kDateTextCapacity];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &local));
}

}  // namespace

// ---- the page's list ----

void TfrmClient::ClearMessageTable() {
    m_listFeed.Cancel();
    PageClearMessage();
}

void TfrmClient::FillMessageList(TPageCallBatch& batch) {
    // The store's items themselves, not copies of them. The page owns the list's selection;
    // deleting goes through DelMessage.
    m_listFeed.Start(batch, MessageList.Items());
    m_listStale = false;
}

void TfrmClient::ExecListBatch(TPageCallBatch& batch) {
    const unsigned fill = m_listFeed.Current();
    const int calls = batch.CallCount();
    ExecPageScript(batch.TakeScript(), calls,
                   [this, fill](const ScriptOutcome& outcome) { ListPartRan(fill, outcome); });
}

void TfrmClient::ListPartRan(unsigned fill, const ScriptOutcome& outcome) {
    if (fill != m_listFeed.Current() || !m_listFeed.Pending()) {
        return;  // a fill started since, or this one is complete
    }
    if (outcome.Kind != ScriptOutcome::TKind::Ran) {
        // No page (a page created later is filled by its restoration), or one that fails as a
        // whole: the rest would fail the same way.
        m_listFeed.Cancel();
        return;
    }
    // From the main loop, so that the page paints what it has and input is handled in between.
    ListChunkTimer->SetEnabled(true);
}

void TfrmClient::ListChunkTimerTimer() {
    ListChunkTimer->SetEnabled(false);
    if (!m_listFeed.Pending()) {
        return;
    }
    try {
        if (!m_platform.Window.IsVisible()) {
            // A hidden list gets no more: the window draws it when it shows.
            m_listFeed.Cancel();
            m_listStale = true;
            return;
        }
        TPageCallBatch batch;
        m_listFeed.NextChunk(batch);
        ExecListBatch(batch);
    } catch (const std::exception&) {
        m_listFeed.Cancel();
        m_listStale = true;
        LeaveTopmost();
    }
}

void TfrmClient::RestartPendingListFill() {
    if (!m_listFeed.Pending()) {
        return;
    }
    try {
        if (m_platform.Window.IsVisible()) {
            RefreshMessageList();
            return;
        }
    } catch (const std::exception&) {
        // The window draws it when it next shows.
    }
    m_listFeed.Cancel();
    m_listStale = true;
}

void TfrmClient::RefreshMessageList() {
    // The page's list is rebuilt: the newest messages at once, the rest in chunks.
    TPageCallBatch batch;
    FillMessageList(batch);
    ExecListBatch(batch);
}

// ---- buttons ----

void TfrmClient::btnListClick() {
    Notebook1 = TNotebookPage::tbList;
}

std::string TfrmClient::TestUrl() const {
    return kTestUrlScheme + edSvrIP + kTestUrlPath;
}

void TfrmClient::Button1Click() {
    try {
        const long long seconds = StrToInt(edSec);
        m_platform.Forms.ShowAlertTest(std::chrono::milliseconds(seconds * kMillisecondsPerSecond));
    } catch (const std::exception& e) {
        try {
            m_platform.Dialogs.ShowInformation(ErrorMessage(e));
        } catch (const std::exception&) {
            LeaveTopmost();
        }
    }
}

void TfrmClient::Button3Click() {
    try {
        TJsonMsg msg;
        msg.SessionId = kTestSessionId;
        msg.MsgType = kTestMsgType;
        msg.Title = kTestTitle;
        msg.Contents = kTestContents;
        msg.Url = TestUrl();
        msg.JsonString = "{\"key\":" + TJSONObject::quoteText(msg.SessionId) +
                         ",\"type\":" + TJSONObject::quoteText(msg.MsgType) +
                         ",\"url\":" + TJSONObject::quoteText(msg.Url) +
                         ",\"title\":" + TJSONObject::quoteText(msg.Title) +
                         ",\"contents\":" + TJSONObject::quoteText(msg.Contents) + "}";
        MessageList.AddJsonMsg(msg);
        Announcer->MessageArrived();
        Timer4->SetEnabled(true);
        Timer5->SetEnabled(true);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::btn1Click() {
    try {
        TJsonMsg msg;
        msg.MsgType = kTestMsgType;
        msg.Title = CurrentDateTimeText();
        msg.Contents = CurrentDateText() + kTestContentsSuffix;
        msg.Url = TestUrl();
        msg.JsonString = "{time:" + TJSONObject::quoteText(kTestTime) +
                         ",msgText:" + TJSONObject::quoteText(kTestMsgText) +
                         ",link:" + TJSONObject::quoteText(msg.Url) + "}";
        MessageList.AddJsonMsg(msg);
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

}  // namespace nuvik
