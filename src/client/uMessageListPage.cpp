// The controller's message list page: the table mirrors the store newest first, the page's list
// mirrors the table, and the table serves for details, opening addresses and deleting.
#include "uMessageListPage.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <exception>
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

std::size_t EstimatedScriptSize(const std::vector<TMessageItem>& items) {
    std::size_t bytes = 0;
    for (const TMessageItem& item : items) {
        bytes += item.JsonString.size() + kScriptBytesPerCall;
    }
    return bytes;
}

}  // namespace

// ---- the table and the page's list ----

void TfrmClient::ClearTableModel() {
    grdMsg.SetRowCount(kGridFixedRows + 1);
    grdMsg.Cells(kGridFixedRows) = TGridRow{};
    memoContents.clear();
    lblMsgNo = kTextMsgInfo;
}

void TfrmClient::ClearMessageTable() {
    ClearTableModel();
    PageClearMessage();
}

void TfrmClient::FillRow(int row, int position, TMessageItem& item) {
    TGridRow& cells = grdMsg.Cells(row);
    cells[colNo] = std::to_string(position + 1);
    cells[colType] = std::move(item.MsgType);
    cells[colTitle] = std::move(item.Title);
    cells[colLink].clear();
    cells[colUrl] = std::move(item.Url);
    cells[colSessionId] = std::move(item.SessionId);
    cells[colContents] = std::move(item.Contents);
    cells[colMsgId] = std::move(item.MsgId);
}

void TfrmClient::RefreshMessageList() {
    ClearTableModel();
    std::vector<TMessageItem> items = MessageList.Snapshot();
    const int count = static_cast<int>(items.size());
    grdMsg.SetRowCount(count + kGridFixedRows);

    // The page's list is rebuilt by one script: clearing it, then every message newest first.
    TPageCallBatch batch(EstimatedScriptSize(items));
    batch.Add(kScriptClearMessage);
    int row = kGridFixedRows;
    for (int position = count - 1; position >= 0; --position, ++row) {
        TMessageItem& item = items[static_cast<std::size_t>(position)];
        FillRow(row, position, item);
        batch.Add(AddMessageScript(item.JsonString));
    }

    grdMsg.Selection().SetRow(kGridFixedRows);
    grdMsg.Selection().SelectCurrentRowOnly();
    const int calls = batch.CallCount();
    ExecPageScript(batch.TakeScript(), calls);
}

// ---- clicks and pointer ----

void TfrmClient::ShowRowDetails(int row) {
    const std::string& number = grdMsg.Cell(colNo, row);
    if (number.empty()) {
        lblMsgNo = kTextMsgInfo;
        return;
    }
    lblMsgNo = number + kMsgInfoSeparator + grdMsg.Cell(colTitle, row);
    memoContents = grdMsg.Cell(colContents, row);
}

void TfrmClient::OpenRowAddress(int row) {
    const std::string address(TrimControls(grdMsg.Cell(colUrl, row)));
    if (address.empty() || address == kNoAddress) {
        return;
    }
    WriteLogLine(kLogGoUrl + address);
    OpenInBrowser(m_platform.Browser, address,
                  [this](std::string_view line) { WriteLogLine(line); });
}

void TfrmClient::grdMsgClick() {
    try {
        const int row = grdMsg.Selection().Row();
        if (row < kGridFixedRows || row >= grdMsg.RowCount()) {
            return;
        }
        ShowRowDetails(row);
        if (grdMsg.Selection().Col() == colLink) {
            OpenRowAddress(row);
        }
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

void TfrmClient::grdMsgMouseMove(int col, int row) {
    const bool dataRow = row >= kGridFixedRows;
    if (dataRow && col == colTitle) {
        grdMsg.Hint = grdMsg.Cell(colTitle, row);
        grdMsg.ShowHint = true;
    } else {
        grdMsg.ShowHint = false;
    }
    const bool overLink = dataRow && col == colLink && !grdMsg.Cell(colTitle, row).empty();
    grdMsg.Cursor = overLink ? TCursor::crHandPoint : TCursor::crDefault;
}

// ---- buttons ----

void TfrmClient::btnDelMsgClick() {
    try {
        for (int row = grdMsg.RowCount() - 1; row >= kGridFixedRows; --row) {
            // The placeholder row of an empty table stands for no message; its empty identifier
            // must not take messages that arrived since the table was drawn.
            if (grdMsg.Selection().IsRowSelected(row) && !grdMsg.Cell(colNo, row).empty()) {
                MessageList.DeleteById(grdMsg.Cell(colMsgId, row));
            }
        }
        RefreshMessageList();
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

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
            m_platform.Dialogs.ShowInformation(e.what());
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
