// The message list page: the table, the page's list, clicks, deleting and the test buttons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ClientFakes.h"
#include "uJSON.h"
#include "uMessageListPage.h"
#include "uPageScripts.h"

namespace nuvik {
namespace {

using test::ClientFixture;
using test::Fake;

constexpr int kRowHeight = kGridDefaultRowHeight;

class MessageListPage : public ::testing::Test, public ClientFixture {
protected:
    void Store(const std::string& id, const std::string& title, const std::string& url = "",
               const std::string& json = "{}") {
        TJsonMsg msg;
        msg.MsgId = id;
        msg.MsgType = "T" + id;
        msg.Title = title;
        msg.Url = url;
        msg.SessionId = "S";
        msg.Contents = "contents of " + title;
        msg.JsonString = json;
        Client->MessageList.AddJsonMsg(msg);
    }
    // A click as the table reports it: the selection follows, then the click handler runs.
    void ClickCell(int col, int row, ShiftState shift = {}) {
        const int x = CellLeft(col) + 1;
        const int y = row * kRowHeight + 1;
        Client->grdMsg.Selection().MouseDown(MouseButton::Left, shift, x, y);
        Client->grdMsg.Selection().MouseUp(MouseButton::Left, shift, x, y);
        Client->grdMsgClick();
    }
    static int CellLeft(int col) {
        int left = 0;
        for (int c = 0; c < col; ++c) {
            left += kGridColumnWidths[static_cast<std::size_t>(c)];
        }
        return left;
    }
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (const TMessageItem& item : Client->MessageList.Snapshot()) {
            ids.push_back(item.MsgId);
        }
        return ids;
    }
};

TEST_F(MessageListPage, TableHasEightColumnsWithTheirHeadersAndWidths) {
    const std::vector<std::string> headers = {"No", "종류", "메시지 제목", "화면이동", "", "",
                                              "",   ""};
    const std::vector<int> widths = {54, 72, 221, 65, 0, 0, 0, 0};
    for (int col = 0; col < kGridColumnCount; ++col) {
        EXPECT_EQ(Client->grdMsg.Cell(col, 0), headers[static_cast<std::size_t>(col)]);
        EXPECT_EQ(kGridColumnWidths[static_cast<std::size_t>(col)],
                  widths[static_cast<std::size_t>(col)]);
    }
    EXPECT_EQ(Client->grdMsg.RowCount(), 2);
    EXPECT_EQ(kGridHeaderColour, 0xE7DFD8u);
}

TEST_F(MessageListPage, EmptyStoreLeavesOneEmptyRowAndClearsThePageOnly) {
    Client->lblMsgNo = "3 - old";
    Client->memoContents = "old";
    Client->RefreshMessageList();
    EXPECT_EQ(Client->grdMsg.RowCount(), 2);
    EXPECT_EQ(Client->grdMsg.Cells(1), TGridRow{});
    EXPECT_EQ(Client->lblMsgNo, "메시지 정보 :");
    EXPECT_EQ(Client->memoContents, "");
    EXPECT_EQ(Page.Scripts, std::vector<std::string>{"(function(){var f=0;\n"
                                                     "try{WS_ClearMessage();}catch(e){f++;}\n"
                                                     "return f;})()"});
}

TEST_F(MessageListPage, RefreshShowsNewestFirstAndMirrorsThePageInOneScript) {
    Store("a", "first", "http://x/1", R"({"id":"a"})");
    Store("b", "second", "", "{id: b}");
    Store("c", "third", "", "not json");
    Client->RefreshMessageList();

    const TMessageGrid& grid = Client->grdMsg;
    ASSERT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(colNo, 1), "3");
    EXPECT_EQ(grid.Cell(colNo, 2), "2");
    EXPECT_EQ(grid.Cell(colNo, 3), "1");
    const TGridRow expected = {"1", "Ta", "first", "", "http://x/1", "S", "contents of first", "a"};
    EXPECT_EQ(const_cast<TMessageGrid&>(grid).Cells(3), expected);
    EXPECT_EQ(grid.Selection().SelectedRows(), std::vector<std::int32_t>{1});

    ASSERT_EQ(Page.Scripts.size(), 1u);
    EXPECT_EQ(Page.Scripts[0],
              "(function(){var f=0;\n"
              "try{WS_ClearMessage();}catch(e){f++;}\n"
              "try{WS_AddMessage(null);}catch(e){f++;}\n"
              "try{WS_AddMessage({\"id\":\"b\"});}catch(e){f++;}\n"
              "try{WS_AddMessage({\"id\":\"a\"});}catch(e){f++;}\n"
              "return f;})()");
}

TEST_F(MessageListPage, EachFailedPageCallShowsOneBoxAndTheWorkGoesOn) {
    Store("a", "first");
    Store("b", "second");
    struct Case {
        const char* what;
        ScriptOutcome outcome;
        int refreshBoxes;  // the refresh wraps 3 calls
        int singleBoxes;
    };
    const std::vector<Case> cases = {
        {"no document", ScriptOutcome::NoDocument(), 0, 0},
        {"clean run", ScriptOutcome::Ran(0), 0, 0},
        {"two calls threw", ScriptOutcome::Ran(2), 2, 0},
        {"count beyond the calls", ScriptOutcome::Ran(99), 3, 0},
        {"negative count", ScriptOutcome::Ran(-4), 0, 0},
        {"whole script failed", ScriptOutcome::Failed("ReferenceError"), 1, 1},
    };
    for (const Case& c : cases) {
        Page.Outcome = [&c](const std::string&) { return c.outcome; };
        Dialogs.Informations.clear();
        Client->RefreshMessageList();
        EXPECT_EQ(Dialogs.Informations,
                  std::vector<std::string>(static_cast<std::size_t>(c.refreshBoxes),
                                           "Error running JavaScript"))
            << c.what;
        EXPECT_EQ(Client->grdMsg.RowCount(), 3) << c.what;

        Dialogs.Informations.clear();
        Client->PageShowListLayout();
        Client->PageShowLoginMessage("x");
        EXPECT_EQ(Dialogs.Informations.size(), static_cast<std::size_t>(2 * c.singleBoxes))
            << c.what;
    }
}

TEST_F(MessageListPage, SinglePageCallsRunTheirOwnScriptTexts) {
    Client->PageShowLoginLayout();
    Client->PageShowListLayout();
    Client->PageClearMessage();
    Client->PageAddMessage("{title: 'it\\'s', n: 1}");
    Client->PageShowLoginMessage("it's\n<b>");
    Client->ClearMessageTable();
    EXPECT_EQ(Page.Scripts, (std::vector<std::string>{
                                "WS_ShowLoginLayout()", "WS_ShowListLayout()", "WS_ClearMessage()",
                                R"(WS_AddMessage({"title":"it's","n":1}))",
                                R"(WS_ShowLoginMessage('it\'s\n\x3Cb>'))", "WS_ClearMessage()"}));
}

TEST_F(MessageListPage, ClickShowsDetailsAndOpensOnlyWebAddressesFromTheLinkColumn) {
    struct Case {
        std::string url;
        std::vector<std::string> opened;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"http://example.org/a", {"http://example.org/a"}, {"GO URL : http://example.org/a"}},
        {"  HTTPS://example.org/b \t",
         {"HTTPS://example.org/b"},
         {"GO URL : HTTPS://example.org/b"}},
        {"www.example.org/c", {"http://www.example.org/c"}, {"GO URL : www.example.org/c"}},
        {"null", {}, {}},
        {"   ", {}, {}},
        {"", {}, {}},
        {"file:///etc/passwd",
         {},
         {"GO URL : file:///etc/passwd", "Not opened, not a web address : file:///etc/passwd"}},
        {"javascript:alert(1)",
         {},
         {"GO URL : javascript:alert(1)", "Not opened, not a web address : javascript:alert(1)"}},
    };
    for (const Case& c : cases) {
        Client->MessageList.Clear();
        Browser.Opened.clear();
        Log.clear();
        Store("1", "title one", c.url);
        Client->RefreshMessageList();

        ClickCell(colTitle, 1);
        EXPECT_EQ(Client->lblMsgNo, "1 - title one");
        EXPECT_EQ(Client->memoContents, "contents of title one");
        EXPECT_TRUE(Browser.Opened.empty());

        ClickCell(colLink, 1);
        EXPECT_EQ(Browser.Opened, c.opened) << c.url;
        EXPECT_EQ(Log, c.log) << c.url;
    }
}

TEST_F(MessageListPage, ClicksOutsideTheDataRowsOrOnTheEmptyRowShowNoDetails) {
    Client->RefreshMessageList();
    Client->memoContents = "kept";
    ClickCell(colTitle, 1);  // the empty row
    EXPECT_EQ(Client->lblMsgNo, "메시지 정보 :");
    EXPECT_EQ(Client->memoContents, "kept");

    Client->lblMsgNo = "unchanged";
    for (int row : {0, 2, 7, -1}) {
        Client->grdMsg.Selection().SetRow(row);
        Client->grdMsgClick();
        EXPECT_EQ(Client->lblMsgNo, "unchanged") << row;
    }

    Store("1", "t", "http://x/");
    Client->RefreshMessageList();
    Browser.Fail = true;  // a browser that cannot start changes nothing visible
    ClickCell(colLink, 1);
    EXPECT_EQ(Browser.Opened.size(), 1u);
    EXPECT_TRUE(Window.Topmost);
}

TEST_F(MessageListPage, PointerOverTitleShowsHintAndOverLinkTheHand) {
    Store("1", "old");
    Store("2", "newest");
    Client->RefreshMessageList();
    struct Case {
        int col, row;
        bool hint;
        std::string hintText;
        TCursor cursor;
    };
    const std::vector<Case> cases = {
        {colTitle, 1, true, "newest", TCursor::crDefault},
        {colTitle, 0, false, "", TCursor::crDefault},
        {colLink, 2, false, "", TCursor::crHandPoint},
        {colLink, 0, false, "", TCursor::crDefault},
        {colNo, 1, false, "", TCursor::crDefault},
        {-1, -1, false, "", TCursor::crDefault},
    };
    for (const Case& c : cases) {
        Client->grdMsg.Hint.clear();
        Client->grdMsgMouseMove(c.col, c.row);
        EXPECT_EQ(Client->grdMsg.ShowHint, c.hint) << c.col << "," << c.row;
        EXPECT_EQ(Client->grdMsg.Hint, c.hintText) << c.col << "," << c.row;
        EXPECT_EQ(Client->grdMsg.Cursor, c.cursor) << c.col << "," << c.row;
    }
    Client->MessageList.Clear();
    Client->RefreshMessageList();
    Client->grdMsgMouseMove(colLink, 1);  // the empty row has no title
    EXPECT_EQ(Client->grdMsg.Cursor, TCursor::crDefault);
}

TEST_F(MessageListPage, DeleteRemovesEveryMessageOfTheSelectedRowsIdentifiers) {
    Store("x", "one");
    Store("y", "two");
    Store("x", "three");
    Store("z", "four");
    Client->RefreshMessageList();  // rows: four(z) three(x) two(y) one(x)

    ClickCell(colTitle, 2);  // "three": shares its identifier with "one"
    Client->btnDelMsgClick();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(Client->grdMsg.RowCount(), 3);
    EXPECT_EQ(Client->grdMsg.Selection().SelectedRows(), std::vector<std::int32_t>{1});

    ClickCell(colTitle, 1);
    ClickCell(colTitle, 2, ShiftState{false, true});
    Client->btnDelMsgClick();
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(Client->grdMsg.RowCount(), 2);
}

TEST_F(MessageListPage, DeletingOnTheEmptyRowKeepsMessagesThatArrivedSince) {
    Client->RefreshMessageList();
    Store("", "arrived after the table was drawn");
    Client->btnDelMsgClick();
    EXPECT_EQ(Client->MessageList.Count(), 1);
    EXPECT_EQ(Client->grdMsg.Cell(colTitle, 1), "arrived after the table was drawn");
}

TEST_F(MessageListPage, ListButtonSelectsTheListPage) {
    Client->Notebook1 = TNotebookPage::tbSetting;
    Client->btnListClick();
    EXPECT_EQ(Client->Notebook1, TNotebookPage::tbList);
}

TEST_F(MessageListPage, AlertTestShowsTheTrayWindowForTheDisplayTime) {
    Client->edSec = "7";
    Client->Button1Click();
    EXPECT_EQ(Forms.AlertTests, std::vector<std::chrono::milliseconds>{std::chrono::seconds(7)});

    Client->edSec = "7s";
    Client->Button1Click();
    EXPECT_EQ(Forms.AlertTests.size(), 1u);
    EXPECT_EQ(Dialogs.Informations, std::vector<std::string>{"'7s' is not a valid integer value"});
}

TEST_F(MessageListPage, InjectedTestMessageCompletesLikeAReceivedOne) {
    Client->edSvrIP = "10.0.0.5:8080";
    Client->Button3Click();
    ASSERT_EQ(Client->MessageList.Count(), 1);
    const TMessageItem item = Client->MessageList.Item(0);
    EXPECT_EQ(item.SessionId, "5c7e2a91-3d4b-4f60-8e1a-b2c9d0f47a36");
    EXPECT_EQ(item.MsgType, "MSG01");
    EXPECT_EQ(item.Title, "테스트 제목입니다1.");
    EXPECT_EQ(item.Contents, "테스트 내용입니다1.");
    EXPECT_EQ(item.Url, "http://10.0.0.5:8080/test");
    EXPECT_EQ(item.MsgId, "");
    const auto json = TJSONObject::parseText(item.JsonString);
    EXPECT_EQ(json->getText("key"), item.SessionId);
    EXPECT_EQ(json->getText("title"), item.Title);
    EXPECT_EQ(json->getText("url"), item.Url);
    EXPECT_EQ(item.JsonString.rfind("{\"key\":", 0), 0u);

    ASSERT_TRUE(Fake(Client->Timer4).Fire());
    ASSERT_TRUE(Fake(Client->Timer5).Fire());
    EXPECT_EQ(Client->grdMsg.Cell(colTitle, 1), "테스트 제목입니다1.");
    EXPECT_EQ(Popup.Shows, 1);
    EXPECT_EQ(Sound.Played.size(), 1u);
}

TEST_F(MessageListPage, DatedTestMessageWaitsForTheNextRefresh) {
    Client->edSvrIP = "h";
    Client->btn1Click();
    EXPECT_FALSE(Client->Timer4->Enabled());
    ASSERT_EQ(Client->MessageList.Count(), 1);
    const TMessageItem item = Client->MessageList.Item(0);
    EXPECT_THAT(item.Title,
                ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_THAT(item.Contents, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}컨텐츠"));
    EXPECT_EQ(item.Url, "http://h/test");
    EXPECT_EQ(item.JsonString.rfind("{time:", 0), 0u);
    EXPECT_EQ(
        CompactMessageText(item.JsonString),
        R"({"time":"10\u003A10","msgText":"\uBA54\uC138\uC9C01\u0020123","link":"http\u003A//h/test"})");
}

}  // namespace
}  // namespace nuvik
