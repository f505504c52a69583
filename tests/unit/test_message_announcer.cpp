/*
 * Tests the announcement of incoming messages in three layers. Free functions that build a
 * notification's summary and body, parse and print the alert style and decide do-not-disturb from
 * two quiet switches are checked directly. The controller is then driven through the client
 * fixture: Accept hands a message to MessageAccepted, and firing Timer4 and then Timer5 announces
 * the newest one, either as the popup or as a desktop notification recorded by the fake service,
 * whose listener reports actions and closings back. Last, the alert style is checked through the
 * settings file and the page option interface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ClientFakes.h"
#include "uMessageAnnouncer.h"
#include "uPageOptions.h"
#include "uSettings.h"

namespace nuvik {
namespace {

using test::Fake;

// ---- the texts handed to the notification service ----

struct BodyCase {
    const char* name;
    std::string text;
    // Whether the service reads markup; only then are <, > and & escaped.
    bool markup;
    std::string body;
};

TEST(NotificationTexts, BodyIsPlainTextWhateverTheServiceReads) {
    // Single quotes stay, CR LF and a lone CR both become LF, tab survives while other controls
    // and DEL are dropped (the ESC goes but '[31m' stays), a NUL ends the text, each invalid UTF-8
    // byte becomes one U+FFFD, and direction override and isolate characters are removed.
    const std::vector<BodyCase> cases = {
        {"markup escaped", "<b>a & b</b> <a href='x'>", true,
         "&lt;b&gt;a &amp; b&lt;/b&gt; &lt;a href='x'&gt;"},
        {"no markup, as is", "<b>a & b</b>", false, "<b>a & b</b>"},
        {"entities stay text", "&lt;", true, "&amp;lt;"},
        {"line breaks kept, CR LF one", "a\r\nb\rc\nd\te", true, "a\nb\nc\nd\te"},
        {"controls dropped", std::string("a\x01\x1b[31mb\x7f", 9) + "\u0085c", true, "a[31mbc"},
        {"ends at a NUL", std::string("ab\0<cd", 6), true, "ab"},
        {"invalid UTF-8 replaced", "a\xff\xc3(b", true, "a\uFFFD\uFFFD(b"},
        {"Korean kept", "내용입니다", true, "내용입니다"},
        {"direction overrides dropped", "file\u202Etxt.exe\u2066x\u2069", true, "filetxt.exex"},
    };
    for (const BodyCase& c : cases) {
        EXPECT_EQ(NotificationBody(c.text, c.markup), c.body) << c.name;
    }
}

TEST(NotificationTexts, LongTextsAreCutAtACharacterWithAnEllipsis) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "가";
    }
    // The limit counts characters, not bytes: ten three-byte Hangul characters stay whole and '…'
    // follows; text of exactly the limit gets no ellipsis.
    const std::string body = NotificationBody(text, true, 10);
    EXPECT_EQ(body, "가가가가가가가가가가…");
    EXPECT_EQ(NotificationBody("1234567890", true, 10), "1234567890");
    // An escaped character counts once, however long its entity.
    EXPECT_EQ(NotificationBody("<<<", true, 2), "&lt;&lt;…");
}

// A count of 0 or 1 gives the title alone and a larger count adds a counted prefix; whitespace is
// trimmed, inner line breaks become one space, an empty title gets a placeholder and a blank one
// keeps only the prefix.
TEST(NotificationTexts, SummaryIsOneLineAndCountsSharedAnnouncements) {
    EXPECT_EQ(NotificationSummary("점검 안내", 1), "점검 안내");
    EXPECT_EQ(NotificationSummary("점검 안내", 0), "점검 안내");
    EXPECT_EQ(NotificationSummary("점검 안내", 3), "새 메시지 3건: 점검 안내");
    EXPECT_EQ(NotificationSummary("  a\nb\r\n", 1), "a b");
    EXPECT_EQ(NotificationSummary("", 1), "(제목 없음)");
    EXPECT_EQ(NotificationSummary(" \n ", 2), "새 메시지 2건");
    // A summary is plain text by definition: never escaped.
    EXPECT_EQ(NotificationSummary("<b>&</b>", 1), "<b>&</b>");
}

TEST(NotificationTexts, AlertStyleTexts) {
    EXPECT_EQ(ParseAlertStyle("popup"), TAlertStyle::Popup);
    // Parsing trims spaces and ignores letter case; empty or unknown text gives no value rather
    // than a default.
    EXPECT_EQ(ParseAlertStyle(" Desktop "), TAlertStyle::Desktop);
    EXPECT_EQ(ParseAlertStyle(""), std::nullopt);
    EXPECT_EQ(ParseAlertStyle("notify"), std::nullopt);
    EXPECT_STREQ(AlertStyleText(TAlertStyle::Desktop), "desktop");
    EXPECT_STREQ(AlertStyleText(TAlertStyle::Popup), "popup");
}

// The first switch reports whether banners show, the second whether the service is inhibited;
// do-not-disturb holds when banners are explicitly off or inhibition is explicitly on, and an
// unknown value counts as neither.
TEST(NotificationTexts, DoNotDisturbFromEitherSwitch) {
    EXPECT_FALSE(IsDoNotDisturb({}));
    EXPECT_FALSE(IsDoNotDisturb({true, false}));
    EXPECT_TRUE(IsDoNotDisturb({false, std::nullopt}));
    EXPECT_TRUE(IsDoNotDisturb({std::nullopt, true}));
    EXPECT_TRUE(IsDoNotDisturb({true, true}));
}

// ---- the controller's announcement ----

class Announcement : public ::testing::Test, public test::ClientFixture {
protected:
    // Announcements play /s.wav and use seven seconds unless a test changes edSec.
    void SetUp() override {
        Client->edSoundNm = "/s.wav";
        Client->edSec = "7";
    }
    // Builds a message as the server would send it, by default with a web address and markup in
    // its body.
    void Accept(const std::string& title, const std::string& url = "https://example.com/a?b=1",
                const std::string& contents = "본문 <b>&</b>", const std::string& type = "MSG01") {
        TJsonMsg msg;
        msg.MsgType = type;
        msg.Title = title;
        msg.Url = url;
        msg.Contents = contents;
        Client->MessageAccepted(msg);
    }
    // The second after the last acceptance.
    void Announce() {
        // Timer4 is fired whether or not it runs; Timer5 must be running, as its tick makes the
        // announcement.
        Fake(Client->Timer4).Fire();
        ASSERT_TRUE(Fake(Client->Timer5).Fire());
    }
    // Callers must make sure a notification was sent.
    const TDesktopNotification& Last() const { return Notifications.Sent.back(); }
};

TEST_F(Announcement, PopupStaysTheDefault) {
    EXPECT_EQ(Client->rgAlertStyle, TAlertStyle::Popup);
    Accept("제목");
    Announce();
    EXPECT_EQ(Popup.Shows, 1);
    EXPECT_TRUE(Notifications.Sent.empty());
    // With no style set the popup is used, the sound plays once and the service is not asked.
    EXPECT_EQ(Sound.Played, std::vector<std::string>{"/s.wav"});
}

TEST_F(Announcement, DesktopNotificationCarriesTheNewestMessageAsPlainText) {
    Client->rgAlertStyle = TAlertStyle::Desktop;
    Accept("점검\n안내");
    Announce();

    ASSERT_EQ(Notifications.Sent.size(), 1u);
    const TDesktopNotification& n = Last();
    // The message type becomes the application name.
    EXPECT_EQ(n.AppName, "MSG01");
    EXPECT_EQ(n.Summary, "점검 안내");
    EXPECT_EQ(n.Body, "본문 &lt;b&gt;&amp;&lt;/b&gt;");
    // Zero asks for a new notification instead of replacing one.
    EXPECT_EQ(n.ReplacesId, 0u);
    EXPECT_EQ(n.IconFile, (Paths.ProgramFolder / "resources/images/nuvik.svg").string());
    EXPECT_EQ(n.DesktopEntry, "zr-nuvik");
    EXPECT_EQ(n.ExpireTimeoutMs, 7000);
    // The service must not play its own sound, because the client plays the configured file
    // itself.
    EXPECT_TRUE(n.SuppressSound);
    ASSERT_EQ(n.Actions.size(), 2u);
    EXPECT_EQ(n.Actions[0].Key, kActionOpenUrl);
    EXPECT_EQ(n.Actions[0].Label, "바로가기");
    EXPECT_EQ(n.Actions[1].Key, kActionShowClient);
    EXPECT_EQ(n.Actions[1].Label, "열기");
    EXPECT_EQ(Popup.Shows, 0);
    // The sound follows the same rule as with the popup.
    EXPECT_EQ(Sound.Played, std::vector<std::string>{"/s.wav"});
    // The list holds the message either way.
    ASSERT_FALSE(Page.Scripts.empty());
    EXPECT_NE(Page.Scripts.back().find("WS_AddMessage("), std::string::npos);
}

TEST_F(Announcement, DisplayTimeBecomesTheExpiryTimeout) {
    Client->rgAlertStyle = TAlertStyle::Desktop;
    // Only decimal digits are accepted, leading zeros included; empty, signed, fractional,
    // non-numeric or too-large text gives -1.
    const std::vector<std::pair<std::string, int>> cases = {
        {"5", 5000}, {"0", 0}, {"00", 0}, {"", -1}, {"x", -1}, {"-3", -1}, {"2.5", -1},
        {"99999999999", -1}};
    for (const auto& [text, timeout] : cases) {
        Client->edSec = text;
        Accept("t");
        Announce();
        EXPECT_EQ(Last().ExpireTimeoutMs, timeout) << text;
    }
}

TEST_F(Announcement, OnlyWebAddressesGetTheShortcut) {
    Client->rgAlertStyle = TAlertStyle::Desktop;
    // Empty text, 'null', other schemes, a scheme without a host and blank text all drop the
    // address action, leaving the show-client one.
    for (const char* url : {"", "null", "ftp://h/x", "javascript:alert(1)", "file:///etc/passwd",
                            "https://", "  "}) {
        Accept("t", url);
        Announce();
        ASSERT_EQ(Last().Actions.size(), 1u) << url;
        EXPECT_EQ(Last().Actions[0].Key, kActionShowClient) << url;
    }
    // Surrounding spaces and an upper-case scheme are still accepted.
    Accept("t", " HTTP://Example.com/x ");
    Announce();
    EXPECT_EQ(Last().Actions.size(), 2u);
}

// Messages accepted before one announcement share a notification: the summary counts all three and
// names the newest, and the sound plays once.
TEST_F(Announcement, OneNotificationPerSecondCountsAndReplacesThePrevious) {
    Client->rgAlertStyle = TAlertStyle::Desktop;
    Accept("first");
    Accept("second");
    Accept("third", "https://example.com/3");
    Announce();
    ASSERT_EQ(Notifications.Sent.size(), 1u);
    EXPECT_EQ(Last().Summary, "새 메시지 3건: third");
    EXPECT_EQ(Last().ReplacesId, 0u);
    EXPECT_EQ(Sound.Played.size(), 1u);

    Accept("fourth");
    Announce();
    ASSERT_EQ(Notifications.Sent.size(), 2u);
    EXPECT_EQ(Last().Summary, "fourth");
    // The next announcement replaces notification 1, the id the fake gave the first, instead of
    // adding one.
    EXPECT_EQ(Last().ReplacesId, 1u);

    // Once the user closed it, the next message gets a notification of its own.
    Notifications.Listener->NotificationClosed(1);
    Accept("fifth");
    Announce();
    EXPECT_EQ(Last().ReplacesId, 0u);
}

// Action callbacks are matched by notification id and action key.
TEST_F(Announcement, ActionsOpenTheAddressOrShowTheClientWindow) {
    Client->rgAlertStyle = TAlertStyle::Desktop;
    Window.Visible = false;
    Accept("a", "https://example.com/a");
    Announce();
    IDesktopNotificationsListener& listener = *Notifications.Listener;

    // An unknown id or key does nothing.
    listener.NotificationActionInvoked(99, kActionOpenUrl);  // another program's
    listener.NotificationActionInvoked(1, "unknown");
    EXPECT_TRUE(Browser.Opened.empty());
    EXPECT_FALSE(Window.Visible);

    listener.NotificationActionInvoked(1, kActionOpenUrl);
    EXPECT_EQ(Browser.Opened, std::vector<std::string>{"https://example.com/a"});
    EXPECT_EQ(Log.back(), "GO URL : https://example.com/a");
    listener.NotificationActionInvoked(1, kActionShowClient);
    EXPECT_TRUE(Window.Visible);

    // The replacing notification's address counts from then on, even after it was closed.
    Accept("b", "https://example.com/b");
    Announce();
    // Even after its close is reported, id 1 keeps the newest message's address, so the action
    // opens b, not a.
    listener.NotificationClosed(1);
    listener.NotificationActionInvoked(1, kActionOpenUrl);
    EXPECT_EQ(Browser.Opened.back(), "https://example.com/b");

    // A failing browser leaves the program running.
    Browser.Fail = true;
    EXPECT_NO_THROW(listener.NotificationActionInvoked(1, kActionOpenUrl));
}

// Each desktop announcement without a service falls back to the popup with its sound, but the
// missing service is logged only at the first failure, with the error name in the line.
TEST_F(Announcement, NoServiceFallsBackToThePopupAndLogsOnce) {
    Client->rgAlertStyle = TAlertStyle::Desktop;
    Notifications.Answer = false;
    const auto missingLines = [this] {
        return std::count_if(Log.begin(), Log.end(), [](const std::string& line) {
            return line.rfind(kLogNoNotificationService, 0) == 0;
        });
    };
    for (int i = 0; i < 3; ++i) {
        Accept("t");
        Announce();
    }
    EXPECT_EQ(Popup.Shows, 3);
    EXPECT_EQ(Sound.Played.size(), 3u);
    EXPECT_EQ(missingLines(), 1);
    EXPECT_NE(Log.back().find("ServiceUnknown"), std::string::npos);

    // The service comes back: notifications again, and it is logged once.
    Notifications.Answer = true;
    Accept("t");
    Announce();
    EXPECT_EQ(Popup.Shows, 3);
    // Recovery has its own log line, and the popup is not used.
    EXPECT_EQ(Log.back(), kLogNotificationServiceBack);

    // It goes away again: logged once more.
    Notifications.Answer = false;
    Accept("t");
    Announce();
    EXPECT_EQ(missingLines(), 2);
}

TEST_F(Announcement, AnAnswerAfterTheControllerIsGoneIsDropped) {
    Client->rgAlertStyle = TAlertStyle::Desktop;
    // Hold keeps the fake's answer back until Deliver, so the failure arrives after the controller
    // is gone.
    Notifications.Hold = true;
    Notifications.Answer = false;
    Accept("t");
    Announce();
    Client.reset();
    // Destroying the controller unregisters its listener from the service.
    EXPECT_EQ(Notifications.Listener, nullptr);
    Notifications.Deliver();  // would show the popup through a destroyed controller
    EXPECT_EQ(Popup.Shows, 0);
}

struct DndCase {
    const char* name;
    // The two quiet switches the fake service reports.
    TDesktopQuietState state;
};

// In either do-not-disturb state and with either style, messages are still listed and sent to the
// page, but nothing is shown, played or logged.
TEST_F(Announcement, DoNotDisturbAnnouncesNothingButListsEverything) {
    const std::vector<DndCase> cases = {
        {"show-banners off", {false, std::nullopt}},
        {"service inhibited", {std::nullopt, true}},
    };
    for (const DndCase& c : cases) {
        for (TAlertStyle style : {TAlertStyle::Popup, TAlertStyle::Desktop}) {
            Client->rgAlertStyle = style;
            Notifications.SetQuiet(c.state);
            // Taken after SetQuiet, so the line for entering do-not-disturb is not counted.
            const std::size_t logLines = Log.size();
            const int rows = Client->MessageList.Count();
            Accept("quiet");
            Accept("quiet 2");
            Announce();
            EXPECT_EQ(Popup.Shows, 0) << c.name;
            EXPECT_TRUE(Notifications.Sent.empty()) << c.name;
            EXPECT_TRUE(Sound.Played.empty()) << c.name;
            EXPECT_EQ(Client->MessageList.Count(), rows + 2) << c.name;
            EXPECT_EQ(Client->MessageList.Item(Client->MessageList.Count() - 1).Title, "quiet 2")
                << c.name;
            ASSERT_FALSE(Page.Scripts.empty()) << c.name;
            EXPECT_NE(Page.Scripts.back().find("WS_AddMessage("), std::string::npos) << c.name;
            EXPECT_EQ(Log.size(), logLines) << c.name;  // nothing new to log per message

            Notifications.SetQuiet({});
        }
    }
    // The messages that arrived in do-not-disturb are not counted into the next announcement.
    Client->rgAlertStyle = TAlertStyle::Desktop;
    Accept("after");
    Announce();
    EXPECT_EQ(Last().Summary, "after");
}

// Only changes are logged: starting from banners on with no inhibit state is not quiet and logs
// nothing.
TEST_F(Announcement, EachChangeOfDoNotDisturbIsLoggedOnce) {
    const auto count = [this](const char* line) {
        return std::count(Log.begin(), Log.end(), std::string(line));
    };
    Notifications.SetQuiet({true, std::nullopt});
    EXPECT_EQ(count(kLogDndOn), 0);
    Notifications.SetQuiet({false, std::nullopt});
    Notifications.SetQuiet({false, true});  // still on: the second switch changes nothing
    // Banners are still off, so it stays on.
    Notifications.SetQuiet({false, false});
    EXPECT_EQ(count(kLogDndOn), 1);
    // Banners on and not inhibited: the one change to off.
    Notifications.SetQuiet({true, false});
    Notifications.SetQuiet({true, std::nullopt});
    EXPECT_EQ(count(kLogDndOff), 1);
    // Inhibition alone turns it on again.
    Notifications.SetQuiet({std::nullopt, true});
    EXPECT_EQ(count(kLogDndOn), 2);
}

// Built without a service, the announcer uses the popup for the desktop style, plays the sound
// through its callback each time and logs the missing service once.
TEST(AnnouncerWithoutService, UsesThePopupAndLogsOnce) {
    test::FakePopup popup;
    std::vector<std::string> log;
    int sounds = 0;
    // Callbacks: play sound, two left empty, then the log sink.
    TMessageAnnouncer announcer(popup, nullptr,
                                {[&sounds] { ++sounds; }, {}, {},
                                 [&log](std::string_view line) { log.emplace_back(line); }});
    TAnnouncementSettings desktop;
    desktop.Style = TAlertStyle::Desktop;
    announcer.MessageArrived();
    announcer.Announce(desktop, TMessageItem{});
    announcer.MessageArrived();
    announcer.Announce(desktop, TMessageItem{});
    EXPECT_EQ(popup.Shows, 2);
    EXPECT_EQ(sounds, 2);
    EXPECT_EQ(log.size(), 1u);
    // With no service there is no quiet state to report.
    EXPECT_FALSE(announcer.DoNotDisturb());
}

// ---- the setting and its page option ----

class AlertStyleSetting : public ::testing::Test, public test::ClientFixture {};

// LoadSettings reads AlertStyle from the Option section without regard to letter case; an absent
// or unknown value gives the popup.
TEST_F(AlertStyleSetting, StoredUnderItsOwnKeyWithThePopupWhenAbsent) {
    const std::vector<std::pair<std::string, TAlertStyle>> cases = {
        {"", TAlertStyle::Popup},
        {"AlertStyle=desktop\n", TAlertStyle::Desktop},
        {"AlertStyle=DESKTOP\n", TAlertStyle::Desktop},
        {"AlertStyle=popup\n", TAlertStyle::Popup},
        {"AlertStyle=balloon\n", TAlertStyle::Popup},
    };
    for (const auto& [line, style] : cases) {
        // Each round starts from the other style, so a load that left the field untouched fails.
        Client->rgAlertStyle = TAlertStyle::Desktop == style ? TAlertStyle::Popup
                                                             : TAlertStyle::Desktop;
        WriteSettings("[Option]\nAlertTime=5\n" + line + "[Server]\nPort=1234\n");
        Client->LoadSettings();
        EXPECT_EQ(Client->rgAlertStyle, style) << line;
    }

    Client->rgAlertStyle = TAlertStyle::Desktop;
    // Saving writes the lower-case name, and loading it back restores the desktop style.
    Client->SaveSettings();
    EXPECT_NE(ReadSettings().find("AlertStyle=desktop"), std::string::npos);
    Client->rgAlertStyle = TAlertStyle::Popup;
    Client->LoadSettings();
    EXPECT_EQ(Client->rgAlertStyle, TAlertStyle::Desktop);
}

TEST_F(AlertStyleSetting, PagesReadAndChangeItByItsOptionKey) {
    EXPECT_EQ(GetPageOption(*Client, "alertStyle"), "popup");
    SetPageOption(*Client, "alertStyle", "desktop");
    EXPECT_EQ(Client->rgAlertStyle, TAlertStyle::Desktop);
    EXPECT_EQ(GetPageOption(*Client, "alertStyle"), "desktop");
    // An unknown name throws EConvertError and keeps the previous style.
    try {
        SetPageOption(*Client, "alertStyle", "balloon");
        FAIL() << "accepted";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'balloon' is not a valid alert style");
    }
    EXPECT_EQ(Client->rgAlertStyle, TAlertStyle::Desktop);
    SetPageOption(*Client, "AlertStyle", "popup");  // keys keep their letter case
    // The differently cased key neither changes the style nor throws.
    EXPECT_EQ(Client->rgAlertStyle, TAlertStyle::Desktop);
}

}  // namespace
}  // namespace nuvik
