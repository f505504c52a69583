// The tray icon on a session bus with a stand-in watcher: registration, the item's properties,
// activation, the picture following the online state, the exported menu, a restarting watcher,
// and the report when no tray host exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeWatcher.h"
#include "GuiTestSupport.h"
#include "uStatusNotifierItem.h"
#include "uTrayIcon.h"

namespace nuvik {
namespace {

using namespace std::chrono_literals;
using test::CallAndWait;
using test::FakeWatcher;
using test::RunLoopUntil;

// Standard properties interface; ItemProperty reads the item's properties through its Get method.
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// Menu protocol interface, used for GetLayout and Event on kItemMenuPath.
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr auto kShortEmbedWait = 200ms;

// One top-level menu row as read by MenuEntries; Type stays empty for ordinary items.
struct TMenuEntry {
    int Id = 0;
    std::string Label;
    std::string Type;  // "separator" for a separator
    bool Enabled = true;
    bool Visible = true;
};

class StatusNotifierTest : public ::testing::Test {
protected:
    // Tray and tests share this session bus; without one every test stops here.
    void SetUp() override {
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(m_bus, nullptr) << "no session bus: run through tests/gui/virtual-session.sh";
    }
    // The tray goes first, and FlushPending runs what its teardown queued while the bus is still
    // referenced.
    void TearDown() override {
        m_tray.reset();
        test::FlushPending();
        if (m_bus) {
            g_object_unref(m_bus);
        }
    }

    // Every callback only records into members, which the tests then compare; images defaults to
    // NUVIK_IMAGES_DIR.
    void StartTray(bool allowXEmbed, std::filesystem::path images = NUVIK_IMAGES_DIR) {
        TTrayIconOptions options;
        options.ImagesFolder = std::move(images);
        options.Connection = m_bus;
        options.AllowXEmbed = allowXEmbed;
        options.EmbedWait = kShortEmbedWait;
        TTrayIconCallbacks callbacks;
        callbacks.OnActivate = [this] { ++m_activations; };
        callbacks.OnCommand = [this](TrayCommand command) { m_commands.push_back(command); };
        callbacks.OnTrayHost = [this](bool present) { m_hostReports.push_back(present); };
        m_tray = std::make_unique<TrayIcon>(options, callbacks);
        m_tray->Start();
    }

    // The item's bus name, the destination of every call the watcher makes to it.
    std::string ItemName() const { return m_tray->Item()->BusName(); }

    // Properties.Get answers (v); the inner value is returned as a new reference for the caller,
    // or nullptr when the call failed.
    GVariant* ItemProperty(FakeWatcher& watcher, const char* name) {
        GVariant* reply =
            CallAndWait(watcher.Connection(), ItemName(), kItemObjectPath, kPropertiesInterface,
                        "Get", g_variant_new("(ss)", kItemInterface, name));
        if (!reply) {
            return nullptr;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    // Distinct placeholders tell a failed call apart from a value of another type in a failing
    // assertion.
    std::string StringProperty(FakeWatcher& watcher, const char* name) {
        GVariant* value = ItemProperty(watcher, name);
        if (!value) {
            return "<missing>";
        }
        std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                                   g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                               ? g_variant_get_string(value, nullptr)
                               : "<not a string>";
        g_variant_unref(value);
        return text;
    }

    // Width → byte count of each pixmap in IconPixmap, and all bytes joined for comparison.
    std::pair<std::map<int, size_t>, std::string> Pixmaps(FakeWatcher& watcher) {
        std::map<int, size_t> sizes;
        std::string joined;
        GVariant* value = ItemProperty(watcher, "IconPixmap");
        if (!value) {
            return {};
        }
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        gint32 width = 0;
        gint32 height = 0;
        GVariant* bytes = nullptr;
        // Each entry is (width, height, bytes) at four bytes per pixel, so a 16×16 picture must
        // carry 1024 bytes; sizes is keyed by width, so two pictures of one width share an entry.
        while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
            gsize length = 0;
            const auto* data =
                static_cast<const char*>(g_variant_get_fixed_array(bytes, &length, 1));
            EXPECT_EQ(length, static_cast<gsize>(width) * height * 4) << width << "x" << height;
            sizes[width] = length;
            joined.append(data, length);
            g_variant_unref(bytes);
        }
        g_variant_unref(value);
        return {sizes, joined};
    }

    // Lists only the root's direct children: GetLayout(0, -1, no property filter) answers
    // (u(ia{sv}av)), whose child 1 is the root layout and its child 2 the array of boxed children,
    // each (ia{sv}av).
    std::vector<TMenuEntry> MenuEntries(FakeWatcher& watcher) {
        const gchar* noProperties[] = {nullptr};
        GVariant* reply =
            CallAndWait(watcher.Connection(), ItemName(), kItemMenuPath, kMenuInterface,
                        "GetLayout", g_variant_new("(ii^as)", 0, -1, noProperties));
        std::vector<TMenuEntry> entries;
        if (!reply) {
            return entries;
        }
        GVariant* layout = g_variant_get_child_value(reply, 1);
        GVariant* children = g_variant_get_child_value(layout, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            TMenuEntry entry;
            GVariant* properties = nullptr;
            g_variant_get_child(child, 0, "i", &entry.Id);
            properties = g_variant_get_child_value(child, 1);
            const gchar* label = nullptr;
            if (g_variant_lookup(properties, "label", "&s", &label)) {
                entry.Label = label;
            }
            const gchar* type = nullptr;
            if (g_variant_lookup(properties, "type", "&s", &type)) {
                entry.Type = type;
            }
            // flag is only written when a property is present, so an absent enabled or visible
            // leaves the entry's default of true.
            gboolean flag = TRUE;
            if (g_variant_lookup(properties, "enabled", "b", &flag)) {
                entry.Enabled = flag;
            }
            if (g_variant_lookup(properties, "visible", "b", &flag)) {
                entry.Visible = flag;
            }
            entries.push_back(entry);
            g_variant_unref(properties);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(layout);
        g_variant_unref(reply);
        return entries;
    }

    GDBusConnection* m_bus = nullptr;
    std::unique_ptr<TrayIcon> m_tray;
    int m_activations = 0;
    std::vector<TrayCommand> m_commands;
    std::vector<bool> m_hostReports;
};

TEST_F(StatusNotifierTest, RegistersWithTheWatcherAndExposesItsProperties) {
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    StartTray(false);
    ASSERT_TRUE(RunLoopUntil([&] { return !watcher.Registered().empty(); }));
    EXPECT_EQ(watcher.Registered(), std::vector<std::string>{ItemName()});
    ASSERT_TRUE(
        RunLoopUntil([&] { return m_tray->ActiveBackend() == TrayIcon::Backend::StatusNotifier; }));
    // With a watcher present from the start, no host change is reported.
    EXPECT_TRUE(m_hostReports.empty());

    EXPECT_EQ(StringProperty(watcher, "Category"), "ApplicationStatus");
    EXPECT_EQ(StringProperty(watcher, "Id"), "nuvik");
    EXPECT_EQ(StringProperty(watcher, "Title"), "누리보");
    EXPECT_EQ(StringProperty(watcher, "Status"), "Active");
    EXPECT_EQ(StringProperty(watcher, "Menu"), "/MenuBar");

    GVariant* isMenu = ItemProperty(watcher, "ItemIsMenu");
    ASSERT_NE(isMenu, nullptr);
    EXPECT_FALSE(g_variant_get_boolean(isMenu));  // a left click activates, not opens the menu
    g_variant_unref(isMenu);

    GVariant* tip = ItemProperty(watcher, "ToolTip");
    ASSERT_NE(tip, nullptr);
    // The tooltip is (icon name, pixmaps, title, description); child 2 is the title.
    ASSERT_TRUE(g_variant_is_of_type(tip, G_VARIANT_TYPE("(sa(iiay)ss)")));
    const gchar* tipTitle = nullptr;
    g_variant_get_child(tip, 2, "&s", &tipTitle);
    EXPECT_STREQ(tipTitle, "누리보");
    g_variant_unref(tip);

    const auto [sizes, bytes] = Pixmaps(watcher);
    EXPECT_TRUE(sizes.count(16)) << "the small icon file's picture is offered";
    EXPECT_GE(sizes.size(), 2u);
}

TEST_F(StatusNotifierTest, ActivateShowsTheClientAndThePictureFollowsTheOnlineState) {
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    StartTray(false);
    ASSERT_TRUE(RunLoopUntil([&] { return !watcher.Registered().empty(); }));
    // Subscribed before any change, so NewIcon signals are counted from here on.
    watcher.WatchItemSignals(ItemName());

    GVariant* reply = CallAndWait(watcher.Connection(), ItemName(), kItemObjectPath, kItemInterface,
                                  "Activate", g_variant_new("(ii)", 10, 20));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    EXPECT_EQ(m_activations, 1);

    // The offline picture, captured before any SetOnline, for comparison later.
    const auto offline = Pixmaps(watcher).second;
    m_tray->SetOnline(true);
    ASSERT_TRUE(RunLoopUntil([&] { return watcher.SignalCount("NewIcon") == 1; }));
    const auto online = Pixmaps(watcher).second;
    EXPECT_FALSE(online.empty());
    EXPECT_NE(online, offline);
    m_tray->SetOnline(true);  // unchanged: no further signal
    m_tray->SetOnline(false);
    // The second NewIcon comes from going offline, after which the picture is back to the offline
    // bytes.
    ASSERT_TRUE(RunLoopUntil([&] { return watcher.SignalCount("NewIcon") == 2; }));
    EXPECT_EQ(Pixmaps(watcher).second, offline);
}

TEST_F(StatusNotifierTest, ToolTipFollowsTheText) {
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    StartTray(false);
    ASSERT_TRUE(RunLoopUntil([&] { return !watcher.Registered().empty(); }));
    watcher.WatchItemSignals(ItemName());

    // A new text emits NewToolTip and becomes the tooltip's title.
    m_tray->SetToolTip("누리보 - kim 로그인됨");
    ASSERT_TRUE(RunLoopUntil([&] { return watcher.SignalCount("NewToolTip") == 1; }));
    GVariant* tip = ItemProperty(watcher, "ToolTip");
    ASSERT_NE(tip, nullptr);
    const gchar* title = nullptr;
    g_variant_get_child(tip, 2, "&s", &title);
    EXPECT_STREQ(title, "누리보 - kim 로그인됨");
    g_variant_unref(tip);
    m_tray->SetToolTip("누리보 - kim 로그인됨");  // unchanged: no further signal
    m_tray->SetToolTip("누리보 - 로그아웃됨");
    // Two different texts give a count of 2; the repeated text in between is expected to add none.
    ASSERT_TRUE(RunLoopUntil([&] { return watcher.SignalCount("NewToolTip") == 2; }));
}

TEST_F(StatusNotifierTest, MenuIsExportedWithItsItemsAndStates) {
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    StartTray(false);
    ASSERT_TRUE(RunLoopUntil([&] { return !watcher.Registered().empty(); }));

    auto entries = MenuEntries(watcher);
    // Seven rows in order: About, separator, sign-in, sign-out, open, separator, exit; the indexes
    // 2, 3, 4 and 6 below refer to these.
    ASSERT_EQ(entries.size(), 7u);
    // The captions, grouped by separators ("-").
    const char* labels[] = {"About",       "-", "누리보 로그인", "누리보 로그아웃",
                            "누리보 열기", "-", "누리보 종료"};
    for (size_t i = 0; i < entries.size(); ++i) {
        if (std::string(labels[i]) == "-") {
            EXPECT_EQ(entries[i].Type, "separator") << i;
        } else {
            EXPECT_EQ(entries[i].Label, labels[i]);
        }
    }
    EXPECT_TRUE(entries[2].Enabled);
    EXPECT_FALSE(entries[3].Enabled) << "sign-out is disabled until a sign-in";
    EXPECT_FALSE(entries[4].Visible) << "the open item is never shown";
    EXPECT_TRUE(entries[6].Visible);

    m_tray->SetLoginEnabled(false);
    m_tray->SetLogoutEnabled(true);
    // Each pass re-fetches the layout, so the wait ends once the exported states show both
    // changes.
    ASSERT_TRUE(RunLoopUntil([&] {
        entries = MenuEntries(watcher);
        return entries.size() == 7 && !entries[2].Enabled && entries[3].Enabled;
    }));

    GVariant* reply =
        CallAndWait(watcher.Connection(), ItemName(), kItemMenuPath, kMenuInterface, "Event",
                    g_variant_new("(isvu)", entries[6].Id, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    ASSERT_TRUE(RunLoopUntil([&] { return !m_commands.empty(); }));
    EXPECT_EQ(m_commands, std::vector<TrayCommand>{TrayCommand::Exit});
}

TEST_F(StatusNotifierTest, RegistersAgainWhenTheWatcherRestarts) {
    // Held by pointer so the watcher can be destroyed mid-test; its destructor closes its own
    // connection, which takes the watcher name off the bus.
    auto watcher = std::make_unique<FakeWatcher>();
    ASSERT_TRUE(watcher->Start());
    StartTray(false);
    ASSERT_TRUE(RunLoopUntil([&] { return watcher->Registered().size() == 1; }));
    const std::string name = ItemName();

    watcher.reset();  // the panel goes away
    // Without a watcher the tray drops to no backend.
    ASSERT_TRUE(RunLoopUntil([&] { return m_tray->ActiveBackend() == TrayIcon::Backend::None; }));
    watcher = std::make_unique<FakeWatcher>();
    ASSERT_TRUE(watcher->Start());
    ASSERT_TRUE(RunLoopUntil([&] { return watcher->Registered().size() == 1; }));
    // The item registers again under the same bus name as before.
    EXPECT_EQ(watcher->Registered().front(), name);
    ASSERT_TRUE(
        RunLoopUntil([&] { return m_tray->ActiveBackend() == TrayIcon::Backend::StatusNotifier; }));
    // One report for losing the host and one for getting it back.
    EXPECT_EQ(m_hostReports, (std::vector<bool>{false, true}));
}

TEST_F(StatusNotifierTest, NoWatcherAndNoSystemTrayIsReportedThenAWatcherIsUsed) {
    StartTray(true);  // Xvfb has no system tray either
    // With neither a watcher nor an XEmbed tray, the tray reports no host and has no backend.
    ASSERT_TRUE(RunLoopUntil([&] { return !m_hostReports.empty(); }));
    EXPECT_EQ(m_hostReports, std::vector<bool>{false});
    EXPECT_EQ(m_tray->ActiveBackend(), TrayIcon::Backend::None);

    FakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    // A watcher appearing later is picked up without restarting the tray, giving the second, true
    // report.
    ASSERT_TRUE(RunLoopUntil([&] { return m_hostReports.size() == 2; }));
    EXPECT_TRUE(m_hostReports.back());
    EXPECT_EQ(m_tray->ActiveBackend(), TrayIcon::Backend::StatusNotifier);
}

TEST_F(StatusNotifierTest, MissingPicturesGiveWayToDrawnOnes) {
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    StartTray(false, "/nonexistent/images");
    ASSERT_TRUE(
        RunLoopUntil([&] { return m_tray->ActiveBackend() == TrayIcon::Backend::StatusNotifier; }));
    // A missing images folder is not reported as a missing host.
    EXPECT_TRUE(m_hostReports.empty());
    const auto [sizes, bytes] = Pixmaps(watcher);
    // Pictures are still offered at 16 pixels and at least one other size.
    EXPECT_TRUE(sizes.count(16));
    EXPECT_GE(sizes.size(), 2u);
}

}  // namespace
}  // namespace nuvik
