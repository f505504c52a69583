// The client page created again (released web engine, dead web process, reload) gets the
// controller's state; the first load alone starts the timers; a hidden list is not rebuilt; the
// web engine is released after every window stayed hidden for the grace period.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientFakes.h"
#include "uEngineRelease.h"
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
