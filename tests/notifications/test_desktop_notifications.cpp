// The controller's announcements through the real D-Bus implementation, against a stand-in
// notification service on a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ClientFakes.h"
#include "StandInNotificationService.h"
#include "uDesktopNotificationsGio.h"

namespace nuvik {
namespace {

using test::ClientFixture;
using test::Fake;
using test::PumpFor;
using test::PumpUntil;
using test::StandInNotificationService;
using test::StandInOptions;

// A schema folder holding one compiled schema with a show-banners key.
class SchemaFolder {
public:
    // Writes one schema file whose path is the id with every dot turned into a slash, so
    // "org.example.nuvik.other" gets the path "/org/example/nuvik/other/". It then runs the schema
    // compiler on the folder and waits for it to finish. Last, it loads a schema source from that
    // folder with no parent source, so lookups through it see this one schema and none of the
    // machine's.
    explicit SchemaFolder(const std::string& id) {
        const std::string path = "/" + std::string(id) + "/";
        std::string slashed = path;
        // GSettings wants a schema path made of slash-separated parts that starts and ends with a
        // slash; the id's dots become those separators.
        std::replace(slashed.begin(), slashed.end(), '.', '/');
        std::ofstream(m_temp.Path() / (id + ".gschema.xml"))
            << "<schemalist><schema id='" << id << "' path='" << slashed
            << "'><key name='show-banners' type='b'><default>true</default></key></schema>"
               "</schemalist>\n";
        const std::string folder = m_temp.Path().string();
        const gchar* argv[] = {NUVIK_GLIB_COMPILE_SCHEMAS, folder.c_str(), nullptr};
        gint status = -1;
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                     nullptr, nullptr, nullptr, &status, nullptr);
        // When loading fails, m_source stays null; Build and the GNOME test assert against a null
        // Source().
        m_source = g_settings_schema_source_new_from_directory(folder.c_str(), nullptr, FALSE,
                                                               nullptr);
    }
    ~SchemaFolder() {
        if (m_source) {
            g_settings_schema_source_unref(m_source);
        }
    }
    GSettingsSchemaSource* Source() const { return m_source; }

    // The setting as another program (the desktop's control panel) would change it.
    void SetShowBanners(const char* id, bool show) const {
        // Looks only in this folder's source. The settings object it builds writes through the
        // in-memory backend that main selects, so the controller's own settings object on the same
        // backend sees the change as if another program had made it.
        GSettingsSchema* schema = g_settings_schema_source_lookup(m_source, id, FALSE);
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        g_settings_set_boolean(settings, "show-banners", show);
        g_object_unref(settings);
        g_settings_schema_unref(schema);
    }

private:
    test::TempFolder m_temp;
    GSettingsSchemaSource* m_source = nullptr;
};

class DesktopNotifications : public ::testing::Test {
protected:
    DesktopNotifications() : Bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
    // Side goes first because its controller was given Desktop.get(), and Desktop goes before Bus
    // is released because it was built on Bus.
    ~DesktopNotifications() override {
        Side.reset();
        Desktop.reset();
        if (Bus) {
            g_object_unref(Bus);
        }
    }

    // schemas: where the GNOME setting is looked up; by default a folder without it, so that the
    // machine's own schemas play no part.
    void Build(GSettingsSchemaSource* schemas = nullptr) {
        ASSERT_NE(Bus, nullptr);
        ASSERT_NE(NoGnomeSchema.Source(), nullptr);
        // By default, the schema source is one without the GNOME notifications schema, so the
        // show-banners switch does not exist.
        Desktop = std::make_unique<GioDesktopNotifications>(
            Bus, schemas ? schemas : NoGnomeSchema.Source());
        Side = std::make_unique<ClientFixture>(Desktop.get());
        // The desktop alert style routes announcements to the notification service, and the fixed
        // sound path lets the tests compare Sound.Played exactly.
        Side->Client->rgAlertStyle = TAlertStyle::Desktop;
        Side->Client->edSoundNm = "/s.wav";
    }
    void Push(const std::string& title, const std::string& url = "https://example.com/x",
              const std::string& contents = "내용") {
        TJsonMsg msg;
        msg.MsgType = "MSG01";
        msg.Title = title;
        msg.Url = url;
        msg.Contents = contents;
        Side->Client->MessageAccepted(msg);
    }
    // Fires Timer4, then Timer5. Fire skips a timer that is not running, so nothing is announced
    // through a timer the controller has not started.
    void Announce() {
        Fake(Side->Client->Timer4).Fire();
        Fake(Side->Client->Timer5).Fire();
    }
    // rfind(prefix, 0) == 0 is a starts-with test: the prefix must begin the line, not just appear
    // somewhere in it.
    int LogLines(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(Side->Log.begin(), Side->Log.end(), [&prefix](const std::string& line) {
                return line.rfind(prefix, 0) == 0;
            }));
    }
    bool Dnd() const { return Side->Client->Announcer->DoNotDisturb(); }

    GDBusConnection* Bus;
    // Its id is not the GNOME one, so Build's default source holds no show-banners key the
    // controller would use.
    SchemaFolder NoGnomeSchema{"org.example.nuvik.other"};
    std::unique_ptr<GioDesktopNotifications> Desktop;
    std::unique_ptr<ClientFixture> Side;
};

TEST_F(DesktopNotifications, PlainTextsActionsReplacementAndTheShortcut) {
    StandInNotificationService service;
    ASSERT_TRUE(service.Start());
    Build();
    // Waits until the capabilities have been asked for, so the body is escaped according to them
    // from the first message on.
    ASSERT_TRUE(PumpUntil([&] {
        return std::count(service.Methods.begin(), service.Methods.end(), "GetCapabilities") > 0;
    }));
    const auto icon = Side->Paths.ProgramFolder / "resources/images/nuvik.svg";
    std::filesystem::create_directories(icon.parent_path());
    std::ofstream(icon) << "<svg/>";

    const std::string url = "https://example.com/x?a=1&b=2";
    // The title goes out as it is. The body is escaped because the default options announce
    // body-markup: "<" becomes "&lt;", "&" becomes "&amp;" and ">" becomes "&gt;".
    Push("점검 <b>안내</b>", url, "a < b && c > d\n<script>x</script>");
    Announce();
    ASSERT_TRUE(PumpUntil([&] { return service.Calls.size() == 1; }));
    const test::RecordedNotify& first = service.Calls[0];
    EXPECT_EQ(first.AppName, "MSG01");
    EXPECT_EQ(first.ReplacesId, 0u);
    EXPECT_EQ(first.AppIcon, "file://" + icon.string());
    EXPECT_EQ(first.Summary, "점검 <b>안내</b>");
    EXPECT_EQ(first.Body, "a &lt; b &amp;&amp; c &gt; d\n&lt;script&gt;x&lt;/script&gt;");
    EXPECT_EQ(first.Actions,
              (std::vector<std::string>{"open-url", "바로가기", "show-client", "열기"}));
    EXPECT_EQ(first.Hints.at("desktop-entry"), "'zr-nuvik'");
    EXPECT_EQ(first.Hints.at("suppress-sound"), "true");
    EXPECT_EQ(first.ExpireTimeout, 5000);
    EXPECT_EQ(Side->Popup.Shows, 0);
    // suppress-sound is true because the controller plays its own sound, and the popup stays
    // hidden because the desktop notification replaces it.
    EXPECT_EQ(Side->Sound.Played, std::vector<std::string>{"/s.wav"});
    // Without this wait, the reply carrying id 1 might not have arrived, and the next notification
    // would go out with ReplacesId 0.
    PumpFor(100);  // the answer, with the id to replace

    // Three messages while notification 1 is still open give one replacing Notify. A mailto
    // address gives no open-url action, leaving only show-client.
    Push("first", "mailto:a@b");
    Push("second", "mailto:a@b");
    Push("third", "mailto:a@b");
    Announce();
    ASSERT_TRUE(PumpUntil([&] { return service.Calls.size() == 2; }));
    EXPECT_EQ(service.Calls[1].ReplacesId, 1u);
    EXPECT_EQ(service.Calls[1].Summary, "새 메시지 3건: third");
    EXPECT_EQ(service.Calls[1].Actions, (std::vector<std::string>{"show-client", "열기"}));
    PumpFor(100);

    // The replacing notification has no web address: its shortcut would open nothing.
    Push("again", url);
    Announce();
    ASSERT_TRUE(PumpUntil([&] { return service.Calls.size() == 3; }));
    PumpFor(100);
    // Id 7 was never handed out, so it must be ignored. Id 1 now shows "again", whose url is the
    // one expected in Browser.Opened.
    service.EmitActionInvoked(7, "open-url");  // not ours
    service.EmitActionInvoked(1, "open-url");
    ASSERT_TRUE(PumpUntil([&] { return !Side->Browser.Opened.empty(); }));
    EXPECT_EQ(Side->Browser.Opened, std::vector<std::string>{url});

    Side->Window.Visible = false;
    // show-client brings the window back; the later size check proves that it opened no second
    // browser tab.
    service.EmitActionInvoked(1, "show-client");
    EXPECT_TRUE(PumpUntil([&] { return Side->Window.Visible; }));
    PumpFor(100);
    EXPECT_EQ(Side->Browser.Opened.size(), 1u);

    // Closed by the user: the next message is a notification of its own.
    service.EmitClosed(1);
    PumpFor(100);
    Push("new");
    Announce();
    ASSERT_TRUE(PumpUntil([&] { return service.Calls.size() == 4; }));
    EXPECT_EQ(service.Calls[3].ReplacesId, 0u);
}

TEST_F(DesktopNotifications, BodyIsSentAsIsToAServiceThatReadsNoMarkup) {
    StandInOptions options;
    options.Capabilities = {"actions", "body"};
    StandInNotificationService service(options);
    ASSERT_TRUE(service.Start());
    Build();
    // BodyMarkup turns false only once the capabilities, which here lack body-markup, have been
    // read.
    ASSERT_TRUE(PumpUntil([&] { return !Desktop->BodyMarkup(); }));
    Push("t", "", "a < b & c");
    Announce();
    ASSERT_TRUE(PumpUntil([&] { return service.Calls.size() == 1; }));
    EXPECT_EQ(service.Calls[0].Body, "a < b & c");
}

TEST_F(DesktopNotifications, InhibitedServiceMeansDoNotDisturb) {
    StandInOptions options;
    options.Inhibited = true;
    // Held by a pointer so that the service can be destroyed partway through the test, which drops
    // its bus name.
    auto service = std::make_unique<StandInNotificationService>(options);
    ASSERT_TRUE(service->Start());
    Build();
    ASSERT_TRUE(PumpUntil([&] { return Dnd(); }));
    EXPECT_EQ(LogLines(kLogDndOn), 1);

    // Under do-not-disturb, neither style shows or sounds anything, yet both messages are still
    // kept in the list.
    for (TAlertStyle style : {TAlertStyle::Desktop, TAlertStyle::Popup}) {
        Side->Client->rgAlertStyle = style;
        Push("quiet");
        Announce();
    }
    PumpFor(200);
    EXPECT_TRUE(service->Calls.empty());
    EXPECT_EQ(Side->Popup.Shows, 0);
    EXPECT_TRUE(Side->Sound.Played.empty());
    EXPECT_EQ(Side->Client->MessageList.Count(), 2);

    // A change of the published property alone switches do-not-disturb off, and the change is
    // logged once.
    service->SetInhibited(false);
    ASSERT_TRUE(PumpUntil([&] { return !Dnd(); }));
    EXPECT_EQ(LogLines(kLogDndOff), 1);
    Side->Client->rgAlertStyle = TAlertStyle::Desktop;
    Push("loud");
    Announce();
    ASSERT_TRUE(PumpUntil([&] { return service->Calls.size() == 1; }));
    EXPECT_EQ(service->Calls[0].Summary, "loud");

    service->SetInhibited(true);
    ASSERT_TRUE(PumpUntil([&] { return Dnd(); }));
    // The service goes away: its switch goes with it.
    service.reset();
    // When the service's name goes away, do-not-disturb ends, so each state has now been logged
    // twice.
    ASSERT_TRUE(PumpUntil([&] { return !Dnd(); }));
    EXPECT_EQ(LogLines(kLogDndOn), 2);
    EXPECT_EQ(LogLines(kLogDndOff), 2);
}

// With no Inhibited property and no GNOME schema, the quiet state keeps its default value.
TEST_F(DesktopNotifications, NeitherSwitchWhereNeitherExists) {
    StandInNotificationService service;
    ASSERT_TRUE(service.Start());
    Build();
    ASSERT_TRUE(PumpUntil([&] {
        return std::count(service.Methods.begin(), service.Methods.end(), "GetCapabilities") > 0;
    }));
    PumpFor(100);
    EXPECT_EQ(Desktop->QuietState(), TDesktopQuietState{});
}

TEST_F(DesktopNotifications, GnomeShowBannersOffMeansDoNotDisturb) {
    constexpr const char* kSchema = "org.gnome.desktop.notifications";
    SchemaFolder schemas(kSchema);
    ASSERT_NE(schemas.Source(), nullptr);
    Build(schemas.Source());
    EXPECT_EQ(Desktop->QuietState().ShowBanners, true);
    EXPECT_FALSE(Dnd());

    // The write goes through a separate settings object, the way the desktop's control panel would
    // change it.
    schemas.SetShowBanners(kSchema, false);
    ASSERT_TRUE(PumpUntil([&] { return Dnd(); }));
    EXPECT_EQ(LogLines(kLogDndOn), 1);
    for (TAlertStyle style : {TAlertStyle::Desktop, TAlertStyle::Popup}) {
        Side->Client->rgAlertStyle = style;
        Push("quiet");
        Announce();
    }
    PumpFor(100);
    EXPECT_EQ(Side->Popup.Shows, 0);
    EXPECT_TRUE(Side->Sound.Played.empty());
    EXPECT_EQ(Side->Client->MessageList.Count(), 2);

    schemas.SetShowBanners(kSchema, true);
    ASSERT_TRUE(PumpUntil([&] { return !Dnd(); }));
    EXPECT_EQ(LogLines(kLogDndOff), 1);
    Push("loud");
    Announce();
    // No notification service runs in this test, so once banners are back the popup is shown, and
    // that is checked without pumping.
    EXPECT_EQ(Side->Popup.Shows, 1);
}

// With no service on the bus, each Notify fails and the popup is used instead; the missing service
// is logged only once across two messages.
TEST_F(DesktopNotifications, NothingAnswersSoThePopupShowsAndItIsLoggedOnce) {
    Build();
    Push("a");
    Announce();
    ASSERT_TRUE(PumpUntil([&] { return Side->Popup.Shows == 1; }));
    Push("b");
    Announce();
    ASSERT_TRUE(PumpUntil([&] { return Side->Popup.Shows == 2; }));
    EXPECT_EQ(LogLines(kLogNoNotificationService), 1);
    EXPECT_EQ(Side->Sound.Played.size(), 2u);

    // A service that starts later is used from then on.
    StandInNotificationService service;
    ASSERT_TRUE(service.Start());
    Push("c");
    Announce();
    // The next message goes to the late service, the return of the service is logged once, and the
    // popup count stays at 2.
    ASSERT_TRUE(PumpUntil([&] { return service.Calls.size() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return LogLines(kLogNotificationServiceBack) == 1; }));
    EXPECT_EQ(Side->Popup.Shows, 2);
}

}  // namespace
}  // namespace nuvik
