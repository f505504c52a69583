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
// Script bytes per stored message beyond its JSON text: the call and its try/catch.
constexpr std::size_t kScriptBytesPerCall = 48;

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

std::size_t EstimatedScriptSize(const std::vector<std::shared_ptr<const TMessageItem>>& items) {
    std::size_t bytes = 0;
    for (const auto& item : items) {
        bytes += item->JsonString.size() + kScriptBytesPerCall;
    }
    return bytes;
}

}  // namespace

// ---- the page's list ----

void TfrmClient::ClearMessageTable() {
    PageClearMessage();
}

void TfrmClient::FillMessageList(TPageCallBatch& batch) {
    // The store's items themselves, not copies of them.
    const std::vector<std::shared_ptr<const TMessageItem>> items = MessageList.Items();
    batch.Reserve(EstimatedScriptSize(items));
    // Cleared, then every message newest first. The page owns the list's selection; deleting
    // goes through DelMessage.
    batch.Add(kScriptClearMessage);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        batch.Add(AddMessageScript((*item)->JsonString));
    }
    m_listStale = false;
}

void TfrmClient::RefreshMessageList() {
    // The page's list is rebuilt by one script.
    TPageCallBatch batch;
    FillMessageList(batch);
    const int calls = batch.CallCount();
    ExecPageScript(batch.TakeScript(), calls);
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
