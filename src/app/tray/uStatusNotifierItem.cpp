/*
 * Publishes the tray icon over D-Bus as a status notifier item. Export registers the item object,
 * serves the GTK menu through a dbusmenu server and asks for a bus name of its own. Once that name
 * is held and the watcher is present, RegisterWithWatcher announces it, and the outcome goes to
 * OnRegistered. Property builds each value on demand from the pictures, the online flag and the
 * tooltip. Change signals go out only after export. A cancellable tied to the item's lifetime
 * stops a late registration reply from touching a destroyed item.
 */
#include "uStatusNotifierItem.h"

#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

#include <atomic>
#include <exception>

#include "uGuarded.h"
#include "uLog.h"
#include "uTrayMenu.h"

namespace nuvik {

namespace {

// Milliseconds the watcher gets to answer the registration call before it counts as failed.
constexpr int kRegisterTimeoutMs = 5000;
constexpr const char* kCategory = "ApplicationStatus";
constexpr const char* kStatusActive = "Active";

// Parsed once by ItemInterfaceInfo; the methods and properties declared here are the ones
// HandleMethod and Property answer.
constexpr const char* kItemIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Parses the introspection once per process and keeps the node for good, so the interface info
// handed to GDBus stays valid; nullptr if the XML does not parse.
GDBusInterfaceInfo* ItemInterfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemIntrospection, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

// The first item of process 1234 gets "org.kde.StatusNotifierItem-1234-1" and the next "-1234-2",
// because fetch_add returns the old count. The counter is atomic, so concurrent calls still get
// distinct numbers.
std::string UniqueItemName() {
    static std::atomic<unsigned> counter{0};
    return std::string(kItemInterface) + "-" + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1) + 1);
}

GVariant* EmptyPixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// One (width, height, ARGB bytes) entry per picture size, in the picture's order. Sizes that
// ToArgbPixmap leaves without bytes are skipped, so the array may be empty.
GVariant* PixmapsOf(const TTrayPicture& picture) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& size : picture.Sizes) {
        const TArgbPixmap pixmap = ToArgbPixmap(size.get());
        if (pixmap.Bytes.empty()) {
            continue;
        }
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.Bytes.data(),
                                                    pixmap.Bytes.size(), sizeof(std::uint8_t));
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.Width, pixmap.Height, bytes);
    }
    return g_variant_builder_end(&builder);
}

}  // namespace

// Takes its own reference to the connection. The pictures are held by reference and must outlive
// the item. The bus name is fixed here and reused for every registration.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, const TTrayPictures& pictures,
                                       GtkMenu* menu, TStatusNotifierCallbacks callbacks)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection))),
      m_pictures(pictures),
      m_menu(menu),
      m_callbacks(std::move(callbacks)),
      m_busName(UniqueItemName()),
      m_cancellable(g_cancellable_new()) {}

// Cancelling first makes any pending registration reply finish as cancelled, so OnRegisterReply
// returns before touching this object. The name and the object go before the connection they were
// made on is released.
StatusNotifierItem::~StatusNotifierItem() {
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    if (m_ownerId != 0) {
        g_bus_unown_name(m_ownerId);
    }
    if (m_objectId != 0) {
        g_dbus_connection_unregister_object(m_connection, m_objectId);
    }
    if (m_menuServer) {
        g_object_unref(m_menuServer);
    }
    g_object_unref(m_connection);
}

// GDBus keeps a pointer to the vtable while the object stays registered, hence static storage.
// There is no set-property handler because every property is read-only.
bool StatusNotifierItem::Export() {
    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::OnMethodCall, &StatusNotifierItem::OnGetProperty, nullptr, {}};
    GError* error = nullptr;
    m_objectId = g_dbus_connection_register_object(
        m_connection, kItemObjectPath, ItemInterfaceInfo(), &vtable, this, nullptr, &error);
    if (m_objectId == 0) {
        WriteLog(std::string("Tray item not exported: ") + (error ? error->message : ""));
        g_clear_error(&error);
        return false;
    }
    // The menu is served at the path the Menu property names. The local reference to the parsed
    // root is dropped once the server holds it.
    m_menuServer = dbusmenu_server_new(kItemMenuPath);
    DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(GTK_WIDGET(m_menu));
    dbusmenu_server_set_root(m_menuServer, root);
    g_object_unref(root);
    // With DO_NOT_QUEUE, a name already in use ends in OnNameLost instead of waiting. Returning
    // true here only means the object is exported; registration's outcome comes later through
    // OnRegistered.
    m_ownerId = g_bus_own_name_on_connection(
        m_connection, m_busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        &StatusNotifierItem::OnNameAcquired, &StatusNotifierItem::OnNameLost, this, nullptr);
    return true;
}

// Registration needs both the watcher and the name, so whichever of this call and OnNameAcquired
// comes second sends it. A watcher that reappears gets a fresh registration.
void StatusNotifierItem::SetWatcherPresent(bool present) {
    m_watcherPresent = present;
    if (present && m_nameAcquired) {
        RegisterWithWatcher();
    }
}

void StatusNotifierItem::SetToolTip(const std::string& text) {
    if (text == m_toolTip) {
        return;
    }
    m_toolTip = text;
    EmitSignal("NewToolTip", nullptr);
}

// NewIcon makes hosts read IconPixmap again, and IconPixmap picks the picture by m_online. The
// status sent is always Active, so only the icon differs between states.
void StatusNotifierItem::SetOnline(bool online) {
    if (online == m_online) {
        return;
    }
    m_online = online;
    EmitSignal("NewIcon", nullptr);
    EmitSignal("NewStatus", g_variant_new("(s)", kStatusActive));
}

void StatusNotifierItem::OnNameAcquired(GDBusConnection*, const gchar*, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->m_nameAcquired = true;
    if (item->m_watcherPresent) {
        item->RegisterWithWatcher();
    }
}

// Clearing the flag keeps a later watcher appearance from registering a name the item no longer
// holds.
void StatusNotifierItem::OnNameLost(GDBusConnection*, const gchar* name, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->m_nameAcquired = false;
    WriteLog(std::string("Tray item bus name not available: ") + (name ? name : ""));
    item->Report(false);
}

// NO_AUTO_START keeps the call from launching a watcher that is not running.
void StatusNotifierItem::RegisterWithWatcher() {
    g_dbus_connection_call(m_connection, kWatcherBusName, kWatcherObjectPath, kWatcherInterface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", m_busName.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kRegisterTimeoutMs,
                           m_cancellable, &StatusNotifierItem::OnRegisterReply, this);
}

void StatusNotifierItem::OnRegisterReply(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // This is checked before self is used, because a cancelled call means the item was destroyed.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);  // the item is gone
        return;
    }
    auto* item = static_cast<StatusNotifierItem*>(self);
    // A failed call, including a timeout after kRegisterTimeoutMs, reports false.
    if (!reply) {
        WriteLog(std::string("Tray item not registered: ") + (error ? error->message : ""));
        g_clear_error(&error);
        item->Report(false);
        return;
    }
    g_variant_unref(reply);
    item->Report(true);
}

void StatusNotifierItem::Report(bool registered) {
    if (m_callbacks.OnRegistered) {
        RunGuarded("Tray registration handler", [&] { m_callbacks.OnRegistered(registered); });
    }
}

// Before export there is no object to emit from. TrayIcon primes the item's state before Export,
// and those signals land here. A floating parameters value is sunk and released so it is not
// leaked.
void StatusNotifierItem::EmitSignal(const char* name, GVariant* parameters) {
    if (m_objectId == 0) {
        if (parameters) {
            g_variant_unref(g_variant_ref_sink(parameters));
        }
        return;
    }
    g_dbus_connection_emit_signal(m_connection, nullptr, kItemObjectPath, kItemInterface, name,
                                  parameters, nullptr);
}

// Every method gets the same empty reply, including SecondaryActivate, Scroll and unknown names.
void StatusNotifierItem::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer self) {
    // Answer first: the handler may open windows or menus and must not keep the host waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    auto* item = static_cast<StatusNotifierItem*>(self);
    RunGuarded("Tray item call", [&] { item->HandleMethod(method, parameters); });
}

// Activate ignores its coordinates, while ContextMenu passes them on.
void StatusNotifierItem::HandleMethod(const std::string& method, GVariant* parameters) {
    if (method == "Activate") {
        if (m_callbacks.OnActivate) {
            m_callbacks.OnActivate();
        }
    } else if (method == "ContextMenu") {
        gint32 x = 0;
        gint32 y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        if (m_callbacks.OnContextMenu) {
            m_callbacks.OnContextMenu(x, y);
        }
    }
    // SecondaryActivate and Scroll mean nothing to this program.
}

// A nullptr from Property becomes an UnknownProperty error that names the property.
GVariant* StatusNotifierItem::OnGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                            const gchar*, const gchar* property, GError** error,
                                            gpointer self) {
    GVariant* value = static_cast<StatusNotifierItem*>(self)->Property(property);
    if (!value) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    }
    return value;
}

// Builds a new value on each read, so hosts always see the current tooltip and online state. The
// name properties are empty strings, so a host has only the pixmaps to draw. Names not listed here
// yield nullptr.
GVariant* StatusNotifierItem::Property(const std::string& name) const {
    if (name == "Category")
        return g_variant_new_string(kCategory);
    if (name == "Id")
        return g_variant_new_string(kItemId);
    if (name == "Title")
        return g_variant_new_string(kTrayTip);
    if (name == "Status")
        return g_variant_new_string(kStatusActive);
    if (name == "WindowId")
        return g_variant_new_int32(0);
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(FALSE);
    if (name == "Menu")
        return g_variant_new_object_path(kItemMenuPath);
    if (name == "IconPixmap")
        return IconPixmap();
    if (name == "ToolTip")
        return ToolTip();
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return EmptyPixmaps();
    if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    return nullptr;
}

// For picks the online or offline picture by m_online, and the pixmaps are rebuilt on every read.
GVariant* StatusNotifierItem::IconPixmap() const {
    return PixmapsOf(m_pictures.For(m_online));
}

// The tooltip's layout is icon name, pixmaps, title and body; only the title is filled, with
// m_toolTip.
GVariant* StatusNotifierItem::ToolTip() const {
    return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(), m_toolTip.c_str(), "");
}

}  // namespace nuvik
