/*
 * Serves a fake desktop notification daemon on the session bus for tests. Start opens its own
 * connection to DBUS_SESSION_BUS_ADDRESS, registers the org.freedesktop.Notifications object from
 * generated introspection XML, and pumps the default main context until the bus name is acquired
 * or lost. Incoming calls are recorded in Methods, and Notify calls are also parsed into Calls;
 * replies come from the options given at construction. Tests act as the daemon by emitting
 * ActionInvoked, NotificationClosed and PropertiesChanged signals, and use PumpUntil or PumpFor to
 * let GLib dispatch in between.
 */
#include "StandInNotificationService.h"

#include <chrono>
#include <utility>

namespace nuvik::test {

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The Inhibited property is declared only when the options give it a value, so a service without
// one looks like a daemon that lacks the property.
std::string Introspection(bool inhibited) {
    return std::string(R"(<node><interface name='org.freedesktop.Notifications'>
  <method name='Notify'>
    <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>
    <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>
    <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>
  </method>
  <method name='GetCapabilities'><arg type='as' direction='out'/></method>
  <method name='CloseNotification'><arg type='u' direction='in'/></method>
  <method name='GetServerInformation'>
    <arg type='s' direction='out'/><arg type='s' direction='out'/>
    <arg type='s' direction='out'/><arg type='s' direction='out'/>
  </method>
  <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>
  <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>)") +
           (inhibited ? "<property name='Inhibited' type='b' access='read'/>" : "") +
           "</interface></node>";
}

}  // namespace

StandInNotificationService::StandInNotificationService(StandInOptions options)
    : m_options(std::move(options)) {}

// Teardown reverses Start. It releases the name, unregisters the object, flushes pending signals
// before closing the connection, and then frees the parsed XML that the registration points into.
// Each step is guarded, so a service whose Start failed partway can still be destroyed.
StandInNotificationService::~StandInNotificationService() {
    if (m_owner) {
        g_bus_unown_name(m_owner);
    }
    if (m_registration) {
        g_dbus_connection_unregister_object(m_connection, m_registration);
    }
    if (m_connection) {
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    if (m_node) {
        g_dbus_node_info_unref(m_node);
    }
}

bool StandInNotificationService::Start() {
    // This is a private connection rather than the shared one from g_bus_get, so closing it in the
    // destructor affects no other user. The flags make it authenticate and register as a
    // message-bus client.
    m_connection = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!m_connection) {
        return false;
    }
    m_node = g_dbus_node_info_new_for_xml(Introspection(m_options.Inhibited.has_value()).c_str(),
                                          nullptr);
    // Static because GDBus keeps the vtable pointer while the object is registered; set_property
    // is null, so every property is read-only.
    static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
    m_registration = g_dbus_connection_register_object(m_connection, kPath, m_node->interfaces[0],
                                                       &vtable, this, nullptr, nullptr);
    m_owner = g_bus_own_name_on_connection(
        m_connection, kBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<StandInNotificationService*>(self)->m_nameState = 1;
        },
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<StandInNotificationService*>(self)->m_nameState = -1;
        },
        this, nullptr);
    // The name callbacks fire only from the main loop, so the loop is pumped until one of them
    // sets m_nameState. Returns false if the name is lost or the five-second deadline passes.
    return PumpUntil([this] { return m_nameState != 0; }) && m_nameState == 1;
}

void StandInNotificationService::OnMethodCall(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar* method,
                                              GVariant* parameters,
                                              GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInNotificationService*>(data);
    // Every method name is recorded, including names answered with an empty reply.
    self->Methods.emplace_back(method);
    if (g_strcmp0(method, "Notify") == 0) {
        RecordedNotify call;
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // The &s strings are borrowed from parameters and are copied into call before returning;
        // the @ forms hand out references, which are dropped below.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &call.ReplacesId, &icon,
                      &summary, &body, &actions, &hints, &timeout);
        call.AppName = app;
        call.AppIcon = icon;
        call.Summary = summary;
        call.Body = body;
        call.ExpireTimeout = timeout;
        GVariantIter iter;
        const gchar* text = nullptr;
        g_variant_iter_init(&iter, actions);
        while (g_variant_iter_next(&iter, "&s", &text)) {
            call.Actions.emplace_back(text);
        }
        GVariant* value = nullptr;
        g_variant_iter_init(&iter, hints);
        while (g_variant_iter_next(&iter, "{&sv}", &text, &value)) {
            gchar* printed = g_variant_print(value, FALSE);
            call.Hints[text] = printed;
            g_free(printed);
            g_variant_unref(value);
        }
        g_variant_unref(actions);
        g_variant_unref(hints);
        // A nonzero ReplacesId is returned as the id; otherwise ids count up from 1, so two new
        // Notify calls get 1 and then 2.
        const std::uint32_t id = call.ReplacesId != 0 ? call.ReplacesId : ++self->m_lastId;
        self->Calls.push_back(std::move(call));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
        GVariantBuilder caps;
        g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
        for (const std::string& capability : self->m_options.Capabilities) {
            g_variant_builder_add(&caps, "s", capability.c_str());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "stand-in", "nuvik tests", "1", "1.2"));
    } else {
        // CloseNotification and any other method get an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

GVariant* StandInNotificationService::OnGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                                    const gchar*, const gchar* property,
                                                    GError** error, gpointer data) {
    auto* self = static_cast<StandInNotificationService*>(data);
    // Answers from the current option value, which SetInhibited updates.
    if (g_strcmp0(property, "Inhibited") == 0 && self->m_options.Inhibited) {
        return g_variant_new_boolean(*self->m_options.Inhibited);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

void StandInNotificationService::Emit(const char* iface, const char* signal,
                                      GVariant* parameters) {
    g_dbus_connection_emit_signal(m_connection, nullptr, kPath, iface, signal, parameters, nullptr);
}

void StandInNotificationService::EmitActionInvoked(std::uint32_t id, const std::string& action) {
    Emit(kInterface, "ActionInvoked", g_variant_new("(us)", id, action.c_str()));
}

void StandInNotificationService::EmitClosed(std::uint32_t id) {
    // The second field is always 2, whichever notification closes.
    Emit(kInterface, "NotificationClosed", g_variant_new("(uu)", id, 2u));
}

void StandInNotificationService::SetInhibited(bool inhibited) {
    // The stored value changes first, so a Get after the signal agrees with it. The invalidated
    // list is an empty null-terminated array passed as ^as.
    m_options.Inhibited = inhibited;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Inhibited", g_variant_new_boolean(inhibited));
    const gchar* const invalidated[] = {nullptr};
    Emit("org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}^as)", kInterface, &changed, invalidated));
}

// Gives GLib up to five seconds, with one non-blocking iteration per millisecond sleep. done() is
// checked once more after the deadline, so a condition met on the last pass still counts.
bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return done();
}

// Dispatches for the whole period whatever arrives, with the same one-millisecond pacing as
// PumpUntil.
void PumpFor(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
}

}  // namespace nuvik::test
