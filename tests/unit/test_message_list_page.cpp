// The message list page: the page's list refresh, the page calls and the test buttons. Selecting,
// opening and deleting messages belong to the page (tests/pages).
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

// Tests drive the client through the fixture's Client and read what it did from its fakes:
// Page.Scripts holds each script text sent to the page, Dialogs.Informations each information box.
class MessageListPage : public ::testing::Test, public ClientFixture {
protected:
    // Adds one message to the store through AddJsonMsg; only the id, title, url and JSON vary,
    // while the type is T plus the id and the session is always S.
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
    // Reads the store back in its own order through Snapshot, so a test can check that a refresh
    // leaves the store as it was.
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (const TMessageItem& item : Client->MessageList.Snapshot()) {
            ids.push_back(item.MsgId);
        }
        return ids;
    }
};

// With nothing stored the refresh still clears the page; each page call in the script is wrapped
// in its own try, and the script returns how many calls threw.
TEST_F(MessageListPage, EmptyStoreClearsThePageOnly) {
    Client->RefreshMessageList();
    EXPECT_EQ(Page.Scripts, std::vector<std::string>{"(function(){var f=0;\n"
                                                     "try{WS_ClearMessage();}catch(e){f++;}\n"
                                                     "return f;})()"});
}

// Three messages stored in the order a, b, c reach the page in one script with c first: text that
// is not JSON becomes null, the loose {id: b} is rewritten as strict JSON, and valid JSON passes
// through unchanged.
TEST_F(MessageListPage, RefreshShowsNewestFirstAndMirrorsThePageInOneScript) {
    Store("a", "first", "http://x/1", R"({"id":"a"})");
    Store("b", "second", "", "{id: b}");
    Store("c", "third", "", "not json");
    Client->RefreshMessageList();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"a", "b", "c"})) << "the store is left as it was";

    ASSERT_EQ(Page.Scripts.size(), 1u);
    EXPECT_EQ(Page.Scripts[0],
              "(function(){var f=0;\n"
              "try{WS_ClearMessage();}catch(e){f++;}\n"
              "try{WS_AddMessage(null);}catch(e){f++;}\n"
              "try{WS_AddMessage({\"id\":\"b\"});}catch(e){f++;}\n"
              "try{WS_AddMessage({\"id\":\"a\"});}catch(e){f++;}\n"
              "return f;})()");
}

// Two stored messages make the refresh script three calls, one clear and two adds. The count a run
// returns gives one box per thrown call, capped at three and never below zero, and a script that
// fails as a whole gives a single box; the two bare calls that follow show a box only when the
// whole script fails.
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
        // Every script run in this pass gets the case's outcome; the lambda holds a reference to
        // the case, which outlives the pass.
        Page.Outcome = [&c](const std::string&) { return c.outcome; };
        Dialogs.Informations.clear();
        Client->RefreshMessageList();
        EXPECT_EQ(Dialogs.Informations,
                  std::vector<std::string>(static_cast<std::size_t>(c.refreshBoxes),
                                           "Error running JavaScript"))
            << c.what;

        Dialogs.Informations.clear();
        // These are two separate bare calls, so a whole-script failure is expected to show two
        // boxes.
        Client->PageShowListLayout();
        Client->PageShowLoginMessage("x");
        EXPECT_EQ(Dialogs.Informations.size(), static_cast<std::size_t>(2 * c.singleBoxes))
            << c.what;
    }
}

// Bare calls run without the try wrapper. The message argument is rewritten as strict JSON, and
// the login text becomes a single-quoted script string with its quote and newline escaped and the
// less-than sign written as \x3C; ClearMessageTable sends the same text as PageClearMessage.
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

TEST_F(MessageListPage, ListButtonSelectsTheListPage) {
    Client->Notebook1 = TNotebookPage::tbSetting;
    Client->btnListClick();
    EXPECT_EQ(Client->Notebook1, TNotebookPage::tbList);
}

// edSec is read as whole seconds: 7 records one tray test of 7000 ms, while 7s records nothing
// more and shows an error box that names the text.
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

    // After both timers fire, the page has been sent one script carrying the message, the popup
    // has shown once and one sound has played.
    ASSERT_TRUE(Fake(Client->Timer4).Fire());
    ASSERT_TRUE(Fake(Client->Timer5).Fire());
    ASSERT_EQ(Page.Scripts.size(), 1u);
    EXPECT_NE(Page.Scripts[0].find("WS_AddMessage({\"key\":"), std::string::npos);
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
