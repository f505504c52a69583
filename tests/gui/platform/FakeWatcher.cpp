/*
 * Provides a status notifier watcher on a session-bus connection of its own, plus helpers that
 * wait for D-Bus replies by running the main loop. Start registers the watcher object and claims
 * the well-known name, spinning the loop until the bus grants or refuses it. The object's handlers
 * then record every item that registers and answer property reads from that record.
 * WatchItemSignals subscribes to an item's signals and records their names for SignalCount. Stop
 * releases the name and the object; the destructor also drops the subscription and closes the
 * connection, so the name leaves the bus with it.
 */
#include "FakeWatcher.h"

#include <algorithm>

#include "GuiTestSupport.h"

namespace nuvik::test {

namespace {

// Reply timeout for CallAndWait; at 5 s it lies under RunLoopUntil's 10-second limit, so a peer
// that never answers ends the call with a timeout error before the wait gives up.
constexpr int kCallTimeoutMs = 5000;
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

// Lives on CallAndWait's stack and is filled by OnCallDone; Reply is a new reference for the
// caller, or nullptr when the call failed.
struct TPendingCall {
    GVariant* Reply = nullptr;
    std::string Error;
    bool Done = false;
};

void OnCallDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<TPendingCall*>(data);
    GError* error = nullptr;
    pending->Reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error) {
        pending->Error = error->message;
        g_error_free(error);
    }
    pending->Done = true;
}

}  // namespace

GVariant* CallAndWait(GDBusConnection* connection, const std::string& destination,
                      const std::string& path, const std::string& interface,
                      const std::string& method, GVariant* parameters, std::string* error) {
    TPendingCall pending;
    g_dbus_connection_call(connection, destination.c_str(), path.c_str(), interface.c_str(),
                           method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, nullptr, &OnCallDone, &pending);
    // Runs the loop rather than blocking, so that handlers in this same process, such as the tray
    // item being called, can answer.
    RunLoopUntil([&] { return pending.Done; });
    if (error) {
        *error = pending.Error;
    }
    return pending.Reply;
}

GDBusConnection* NewSessionConnection() {
    // Errors are dropped: no address or no connection both come back as nullptr.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) {
        return nullptr;
    }
    // A private connection instead of the shared one: these flags make it authenticate and
    // register with the bus, so it gets a unique name and acts as a peer separate from code on the
    // shared connection.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return connection;
}

FakeWatcher::FakeWatcher() : m_connection(NewSessionConnection()) {}

// Name and object are released first, then the subscription, then the connection itself; closing
// the connection takes whatever it owned off the bus.
FakeWatcher::~FakeWatcher() {
    Stop();
    if (m_signalSubscription != 0) {
        g_dbus_connection_signal_unsubscribe(m_connection, m_signalSubscription);
    }
    if (m_connection) {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
}

bool FakeWatcher::Start() {
    if (!m_connection) {
        return false;
    }
    // Parsed once per process and reused by every watcher; node->interfaces[0] is the one
    // interface in kWatcherXml.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &FakeWatcher::OnMethodCall, &FakeWatcher::OnGetProperty, nullptr, {}};
    m_objectId =
        g_dbus_connection_register_object(m_connection, "/StatusNotifierWatcher",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    // Reset so that a second Start waits for a fresh answer from the bus.
    m_nameState = 0;
    // DO_NOT_QUEUE makes the bus refuse at once when another owner holds the name; the lost
    // callback then sets -1 and Start returns false instead of waiting in the queue.
    m_ownerId = g_bus_own_name_on_connection(
        m_connection, kWatcherName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<FakeWatcher*>(self)->m_nameState = 1;
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<FakeWatcher*>(self)->m_nameState = -1;
        },
        this, nullptr);
    RunLoopUntil([&] { return m_nameState != 0; });
    return m_objectId != 0 && m_nameState == 1;
}

void FakeWatcher::Stop() {
    if (m_ownerId != 0) {
        g_bus_unown_name(m_ownerId);
        m_ownerId = 0;
    }
    if (m_objectId != 0) {
        g_dbus_connection_unregister_object(m_connection, m_objectId);
        m_objectId = 0;
    }
    // Flushes so the release messages are sent before the caller goes on, for example before the
    // destructor closes the connection.
    g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
}

void FakeWatcher::WatchItemSignals(const std::string& itemBusName) {
    // Matches any signal from itemBusName on the item interface, whatever its object path or
    // member.
    m_signalSubscription = g_dbus_connection_signal_subscribe(
        m_connection, itemBusName.c_str(), "org.kde.StatusNotifierItem", nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &FakeWatcher::OnItemSignal, this, nullptr);
    // The match rule reaches the bus asynchronously; a round trip on the same connection makes
    // sure it is in place before the test makes the item signal.
    GVariant* reply = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetId", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) {
        g_variant_unref(reply);
    }
}

// Counts exact name matches: after two NewIcon signals, SignalCount("NewIcon") is 2.
int FakeWatcher::SignalCount(const std::string& name) const {
    return static_cast<int>(std::count(m_signals.begin(), m_signals.end(), name));
}

void FakeWatcher::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) {
    // Names are kept in arrival order, duplicates included.
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        static_cast<FakeWatcher*>(self)->m_registered.emplace_back(service);
    }
    // Every method, RegisterStatusNotifierHost too, gets an empty success reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeWatcher::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError**, gpointer self) {
    auto* watcher = static_cast<FakeWatcher*>(self);
    // A host always appears to be present.
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
        return g_variant_new_boolean(TRUE);
    }
    if (g_strcmp0(property, "ProtocolVersion") == 0) {
        return g_variant_new_int32(0);
    }
    // The only property left in kWatcherXml is RegisteredStatusNotifierItems, built from the
    // recorded names.
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& item : watcher->m_registered) {
        g_variant_builder_add(&items, "s", item.c_str());
    }
    return g_variant_builder_end(&items);
}

void FakeWatcher::OnItemSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* signal, GVariant*, gpointer self) {
    // Only the signal's member name is kept; its arguments are ignored.
    static_cast<FakeWatcher*>(self)->m_signals.emplace_back(signal);
}

}  // namespace nuvik::test
