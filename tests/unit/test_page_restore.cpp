// The client page created again (released web engine, dead web process, reload) gets the
// controller's state; the first load alone starts the timers; a hidden list is not rebuilt; a long
// list goes to the page in parts; the web engine is released after every window stayed hidden for
// the grace period.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ClientFakes.h"
#include "uEngineRelease.h"
#include "uListFeed.h"
#include "uPageScripts.h"

namespace nuvik {
namespace {

using test::Fake;
using test::FakeTimer;

class PageRestore : public ::testing::Test, public test::ClientFixture {
protected:
    void Store(const std::string& title) {
        TJsonMsg msg;
        msg.MsgId = title;
        msg.Title = title;
        msg.JsonString = "{\"title\":\"" + title + "\"}";
        Client->MessageAccepted(msg);
    }
    // The one script a restoration runs, as the page calls it holds.
    static std::string Batch(const std::vector<std::string>& calls) {
        TPageCallBatch batch;
        for (const std::string& call : calls) {
            batch.Add(call);
        }
        return batch.TakeScript();
    }
};

TEST_F(PageRestore, FirstLoadOfAFreshStateSendsNothingButStartsTheTimers) {
    Client->WebBrowser1DocumentComplete();
    EXPECT_TRUE(Page.Scripts.empty());
    EXPECT_TRUE(Client->Timer1->Enabled());
    EXPECT_TRUE(Client->Timer2->Enabled());
    EXPECT_TRUE(Client->Timer3->Enabled());
}

TEST_F(PageRestore, RecreatedPageGetsLayoutStatusAndListButNoFirstLoadWork) {
    EnterCredentials("kim", "pw", true);
    Client->WebBrowser1DocumentComplete();
    ASSERT_TRUE(Fake(Client->Timer3).Fire());  // the version check, once
    Http.Replies = {test::kSuccessReply};
    Client->btnLoginClick();
    ASSERT_TRUE(Receiver.Listening);
    Client->ShowLoginAlert("상태");
    Window.Visible = false;
    Store("one");
    Store("two");
    const int watchdogPeriods = Fake(Client->Timer2).Starts;
    const std::size_t requests = Http.Requests.size() + Http.Downloads.size();
    Page.Scripts.clear();

    Client->WebBrowser1DocumentComplete();

    ASSERT_EQ(Page.Scripts.size(), 1u);
    EXPECT_EQ(Page.Scripts[0], Batch({kScriptShowListLayout, ShowLoginMessageScript("상태"),
                                      kScriptClearMessage, AddMessageScript("{\"title\":\"two\"}"),
                                      AddMessageScript("{\"title\":\"one\"}")}));
    EXPECT_FALSE(Client->Timer3->Enabled());  // no second version check
    EXPECT_EQ(Fake(Client->Timer2).Starts, watchdogPeriods);
    EXPECT_EQ(Http.Requests.size() + Http.Downloads.size(), requests);
}

TEST_F(PageRestore, LayoutFollowsNotebookAndSettingsReturnWhereTheyWould) {
    struct Case {
        TNotebookPage page;
        bool listening;
        bool listLayout;
    };
    for (const Case& c : {Case{TNotebookPage::tbLogin, true, false},
                          Case{TNotebookPage::tbList, false, true},
                          Case{TNotebookPage::tbSetting, true, true},
                          Case{TNotebookPage::tbSetting, false, false}}) {
        Page.Scripts.clear();
        Client->Notebook1 = c.page;
        Receiver.Listening = c.listening;
        Client->RestorePage();
        EXPECT_EQ(Page.Scripts, c.listLayout ? std::vector<std::string>{Batch({kScriptShowListLayout})}
                                             : std::vector<std::string>{})
            << static_cast<int>(c.page) << " listening " << c.listening;
    }
}

TEST_F(PageRestore, SignInBeforeTheFirstLoadIsShownByIt) {
    // A hand-over signs in before the page exists: its calls find no document and go nowhere.
    Page.Outcome = [](const std::string&) { return ScriptOutcome::NoDocument(); };
    EnterCredentials("kim", "pw", false);
    Http.Replies = {test::kSuccessReply};
    ASSERT_TRUE(Client->ServerLogin(true));
    EXPECT_TRUE(Dialogs.Informations.empty());
    Page.Outcome = nullptr;
    Page.Scripts.clear();
    Client->WebBrowser1DocumentComplete();
    ASSERT_FALSE(Page.Scripts.empty());
    EXPECT_EQ(Page.Scripts[0], Batch({kScriptShowListLayout}));
}

TEST_F(PageRestore, HiddenListIsRebuiltOnlyWhenTheWindowShows) {
    Window.Visible = false;
    Store("one");
    EXPECT_EQ(Popup.Prepares, 1);  // the popup's page starts at once
    ASSERT_TRUE(Fake(Client->Timer4).Fire());
    Store("two");
    ASSERT_TRUE(Fake(Client->Timer4).Fire());
    EXPECT_TRUE(Page.Scripts.empty());

    Window.Visible = true;
    Client->FormShow();
    ASSERT_EQ(Page.Scripts.size(), 1u);
    EXPECT_NE(Page.Scripts[0].find(AddMessageScript("{\"title\":\"two\"}")), std::string::npos);
    Client->FormShow();  // nothing changed since
    EXPECT_EQ(Page.Scripts.size(), 1u);
}

TEST_F(PageRestore, ShownListIsRebuiltByTheRefreshTimer) {
    Window.Visible = true;
    TJsonMsg msg;
    msg.Title = "x";
    msg.JsonString = "{}";
    Client->MessageList.AddJsonMsg(msg);
    Client->Timer4->SetEnabled(true);
    ASSERT_TRUE(Fake(Client->Timer4).Fire());
    EXPECT_EQ(Page.Scripts.size(), 1u);
    Client->FormShow();
    EXPECT_EQ(Page.Scripts.size(), 1u);
}

// A long list goes to the page in parts: the newest with the clear, the rest in chunks, one after
// the page ran the one before. The page's list is read back from the scripts it was sent.
class ListFill : public PageRestore {
protected:
    void StoreMany(int from, int to) {
        for (int i = from; i < to; ++i) {
            TJsonMsg msg;
            msg.MsgId = "m" + std::to_string(i);
            msg.JsonString = "{\"id\":\"m" + std::to_string(i) + "\"}";
            Client->MessageList.AddJsonMsg(msg);
        }
    }
    // The page's list after every script so far, and how many clears announced a count.
    std::vector<std::string> PageList() {
        std::vector<std::string> list;
        static const std::regex call(R"re(WS_ClearMessage\((\d*)\)|WS_AddMessage\(\{"id":"(m\d+)"\}\))re");
        for (const std::string& script : Page.Scripts) {
            for (auto it = std::sregex_iterator(script.begin(), script.end(), call);
                 it != std::sregex_iterator(); ++it) {
                if ((*it)[2].matched) {
                    list.push_back((*it)[2]);
                } else {
                    list.clear();
                }
            }
        }
        return list;
    }
    // The store's list newest first, as the page should show it.
    std::vector<std::string> Expected() const {
        std::vector<std::string> ids;
        for (const auto& item : Client->MessageList.Items()) {
            ids.insert(ids.begin(), item->MsgId);
        }
        return ids;
    }
    // Runs the chunk timer until the fill ends; returns how many chunks it sent.
    int SendChunks() {
        int chunks = 0;
        while (Fake(Client->ListChunkTimer).Fire()) {
            ++chunks;
        }
        return chunks;
    }
};

TEST_F(ListFill, NewestFirstInPartsEachMessageOnce) {
    const int total = static_cast<int>(kListFirstChunk + 2 * kListChunk + 7);
    StoreMany(0, total);
    Client->RestorePage();
    ASSERT_EQ(Page.Scripts.size(), 1u);
    EXPECT_NE(Page.Scripts[0].find(ClearForFillScript(total)), std::string::npos);
    EXPECT_EQ(PageList().size(), kListFirstChunk);
    EXPECT_EQ(PageList().front(), "m" + std::to_string(total - 1));
    EXPECT_TRUE(Client->ListChunkTimer->Enabled());

    EXPECT_EQ(SendChunks(), 3);
    EXPECT_EQ(PageList(), Expected());
    EXPECT_FALSE(Client->ListFillPending());
    EXPECT_TRUE(Dialogs.Informations.empty());

    // A page that has not run a part gets no next one.
    Page.Scripts.clear();
    Page.Outcome = [](const std::string&) { return ScriptOutcome::NoDocument(); };
    Client->RefreshMessageList();
    EXPECT_FALSE(Client->ListChunkTimer->Enabled());
    EXPECT_FALSE(Client->ListFillPending());
    Page.Outcome = [](const std::string&) { return ScriptOutcome::Failed("broken"); };
    Client->RefreshMessageList();
    EXPECT_FALSE(Client->ListFillPending());
    EXPECT_EQ(Dialogs.Informations.size(), 1u);  // one box, not one per part
}

TEST_F(ListFill, StoreChangesDuringAFillNeitherLoseNorRepeatMessages) {
    const int total = static_cast<int>(kListFirstChunk + 3 * kListChunk);
    StoreMany(0, total);
    Client->RefreshMessageList();
    ASSERT_TRUE(Fake(Client->ListChunkTimer).Fire());

    // A push while the window shows: the refresh starts over with the new message on top.
    StoreMany(total, total + 1);
    Client->Timer4->SetEnabled(true);
    ASSERT_TRUE(Fake(Client->Timer4).Fire());
    EXPECT_EQ(PageList().front(), "m" + std::to_string(total));
    ASSERT_TRUE(Fake(Client->ListChunkTimer).Fire());

    // The page deletes a message that has an older namesake still on its way.
    TJsonMsg twin;
    twin.MsgId = "m" + std::to_string(total);
    twin.JsonString = "{\"id\":\"" + twin.MsgId + "\"}";
    Client->MessageList.AddJsonMsg(twin);
    Client->RefreshMessageList();
    Client->DeleteMessagesById(twin.MsgId);

    SendChunks();
    EXPECT_EQ(PageList(), Expected());
    EXPECT_EQ(PageList().size(), static_cast<std::size_t>(total));
}

TEST_F(ListFill, AHiddenWindowGetsTheRestWhenItShows) {
    StoreMany(0, static_cast<int>(kListFirstChunk + kListChunk));
    Client->RefreshMessageList();
    Window.Visible = false;
    const std::size_t sent = Page.Scripts.size();
    EXPECT_EQ(SendChunks(), 1);  // the tick that finds the window hidden sends nothing
    EXPECT_EQ(Page.Scripts.size(), sent);
    EXPECT_FALSE(Client->ListFillPending());

    Window.Visible = true;
    Client->FormShow();
    SendChunks();
    EXPECT_EQ(PageList(), Expected());
}

TEST(ListFeed, LongMessagesEndAPartEarlyButTheFirstStillHoldsAScreenful) {
    std::vector<std::shared_ptr<const TMessageItem>> items;
    for (int i = 0; i < 40; ++i) {
        auto item = std::make_shared<TMessageItem>();
        item->JsonString = "{\"id\":\"" + std::to_string(i) + "\",\"contents\":\"" +
                           std::string(kListPartBytes / 8, 'x') + "\"}";
        items.push_back(item);
    }
    const auto newest = items.back();
    TListFeed feed;
    std::vector<std::size_t> parts;
    TPageCallBatch batch;
    feed.Start(batch, std::move(items));
    const std::string first = batch.TakeScript();
    EXPECT_NE(first.find(ClearForFillScript(40)), std::string::npos);  // parts follow
    EXPECT_NE(first.find(AddMessageScript(newest->JsonString)), std::string::npos);
    parts.push_back(40 - feed.Left());
    while (feed.NextChunk(batch)) {
        parts.push_back(static_cast<std::size_t>(batch.CallCount()));
        batch.TakeScript();
    }
    EXPECT_EQ(parts, (std::vector<std::size_t>{kListScreenful, 8, 8, 4}));
    EXPECT_EQ(newest.use_count(), 1);  // nothing held once all was sent
}

class FakeEngine : public IWebEngine {
public:
    bool AnyWindowVisible() const override { return Visible; }
    bool Release() override {
        ++Attempts;
        if (Busy) {
            return false;
        }
        ++Releases;
        return true;
    }
    bool Visible = false;
    bool Busy = false;
    int Attempts = 0;
    int Releases = 0;
};

TEST(EngineRelease, ReleasedOnlyAfterAGracePeriodWithEveryWindowHidden) {
    test::FakeTimerFactory timers;
    FakeEngine engine;
    TEngineRelease release(timers, engine);
    engine.Visible = true;
    release.WindowHidden();  // another window still shows
    EXPECT_FALSE(release.Counting());

    engine.Visible = false;
    release.WindowHidden();
    EXPECT_TRUE(release.Counting());
    engine.Visible = true;
    release.WindowShown();
    EXPECT_FALSE(release.Counting());
    EXPECT_EQ(engine.Attempts, 0);

    engine.Visible = false;
    release.WindowHidden();
    engine.Busy = true;  // a page call is being answered
    ASSERT_TRUE(release.Counting());
    release.PageCreated();
    EXPECT_TRUE(release.Counting());
    ASSERT_TRUE(Fake(release.ReleaseTimer).Fire());
    EXPECT_EQ(engine.Attempts, 1);
    EXPECT_TRUE(release.Counting());  // busy: another period
    engine.Busy = false;
    ASSERT_TRUE(Fake(release.ReleaseTimer).Fire());
    EXPECT_EQ(engine.Releases, 1);
    EXPECT_FALSE(release.Counting());

    // A window that shows before the end keeps everything; so does one shown when it ends.
    release.PageCreated();  // a popup prepared for a message, nothing on screen yet
    ASSERT_TRUE(release.Counting());
    engine.Visible = true;
    ASSERT_TRUE(Fake(release.ReleaseTimer).Fire());
    EXPECT_EQ(engine.Releases, 1);
    EXPECT_FALSE(release.Counting());
}

}  // namespace
}  // namespace nuvik
