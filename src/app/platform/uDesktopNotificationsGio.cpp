/*
 * Sends desktop notifications through the session bus's notification service and tracks two quiet
 * signals, the service's Inhibited property and GNOME's banner setting, in one TDesktopQuietState.
 * All bus and settings state sits in a shared Core: the wrapper holds the only strong reference,
 * and pending calls hold weak ones, so a reply arriving after destruction is dropped. The
 * constructor gets the bus, reads the setting, then subscribes to the service's signals and
 * watches its name. The name's appearance triggers fetches of capabilities and Inhibited, and
 * every change reaches the listener through SetState.
 */
#include "uDesktopNotificationsGio.h"

#include <filesystem>
#include <string>
#include <utility>

namespace nuvik {

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kInhibitedProperty = "Inhibited";
constexpr const char* kBodyMarkupCapability = "body-markup";
// Bounds the GetCapabilities and Inhibited queries; Notify uses kNotifyTimeoutMs instead.
constexpr int kPropertyTimeoutMs = 3000;

// D-Bus strings must be valid UTF-8; the controller cleans its texts, this keeps a slip from
// aborting the process.
GVariant* Utf8Variant(const std::string& text) {
    // Invalid bytes are replaced with U+FFFD by g_utf8_make_valid; the returned variant is
    // floating, so the builder or tuple that takes it consumes it.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return g_variant_new_string(text.c_str());
    }
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    GVariant* value = g_variant_new_string(valid);
    g_free(valid);
    return value;
}

std::string IconUri(const std::string& file) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) {
        return {};
    }
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

GVariant* NotifyParameters(const TDesktopNotification& n) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go out as one flat string list of key and label pairs, as Notify expects: key open
    // with label Open becomes ["open", "Open"].
    for (const TNotificationAction& action : n.Actions) {
        g_variant_builder_add_value(&actions, Utf8Variant(action.Key));
        g_variant_builder_add_value(&actions, Utf8Variant(action.Label));
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!n.DesktopEntry.empty()) {
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", Utf8Variant(n.DesktopEntry));
    }
    if (n.SuppressSound) {
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    }
    // The eight values follow Notify's signature (susssasa{sv}i); g_variant_new_tuple consumes the
    // floating references, so nothing here is unreffed.
    GVariant* values[] = {Utf8Variant(n.AppName),   g_variant_new_uint32(n.ReplacesId),
                          Utf8Variant(IconUri(n.IconFile)), Utf8Variant(n.Summary),
                          Utf8Variant(n.Body),      g_variant_builder_end(&actions),
                          g_variant_builder_end(&hints), g_variant_new_int32(n.ExpireTimeoutMs)};
    return g_variant_new_tuple(values, G_N_ELEMENTS(values));
}

}  // namespace

struct GioDesktopNotifications::Core {
    GDBusConnection* Bus = nullptr;
    GCancellable* Cancellable = g_cancellable_new();
    guint NameWatch = 0;
    guint SignalSubscription = 0;
    guint PropertiesSubscription = 0;
    GSettings* Settings = nullptr;
    gulong SettingsHandler = 0;
    TDesktopQuietState State;
    // Assumed until GetCapabilities says otherwise, and again after the service vanishes.
    bool Markup = true;
    IDesktopNotificationsListener* Listener = nullptr;
    // Set by the constructor from the owning shared_ptr; Call copies it into each request to
    // detect a destroyed core.
    std::weak_ptr<Core> Self;

    // Cancels pending calls first; their callbacks still run, but the weak Self they hold has
    // already expired, so no reply touches this core.
    ~Core() {
        g_cancellable_cancel(Cancellable);
        if (Settings) {
            g_signal_handler_disconnect(Settings, SettingsHandler);
            g_object_unref(Settings);
        }
        if (Bus) {
            if (NameWatch) {
                g_bus_unwatch_name(NameWatch);
            }
            g_dbus_connection_signal_unsubscribe(Bus, SignalSubscription);
            g_dbus_connection_signal_unsubscribe(Bus, PropertiesSubscription);
            g_object_unref(Bus);
        }
        g_object_unref(Cancellable);
    }

    // The listener hears only real changes; an equal state is ignored.
    void SetState(TDesktopQuietState state) {
        if (state == State) {
            return;
        }
        State = state;
        if (Listener) {
            Listener->DesktopQuietStateChanged();
        }
    }

    void SetInhibited(std::optional<bool> inhibited) {
        TDesktopQuietState state = State;
        state.Inhibited = inhibited;
        SetState(state);
    }

    // ---- the GNOME setting ----

    void WatchGnomeSetting(GSettingsSchemaSource* schemas) {
        // The schema is looked up before any GSettings is made, so a system without the GNOME
        // schema simply goes without the setting; TRUE searches parent sources too.
        GSettingsSchemaSource* source = schemas ? schemas : g_settings_schema_source_get_default();
        if (!source) {
            return;  // no schema installed at all
        }
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeNotificationsSchema,
                                                                  TRUE);
        if (!schema) {
            return;
        }
        if (g_settings_schema_has_key(schema, kShowBannersKey)) {
            GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kShowBannersKey);
            // Reading a key as boolean is valid only for a boolean key, so any other type leaves
            // ShowBanners as it was.
            const bool boolean =
                g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN);
            g_settings_schema_key_unref(key);
            if (boolean) {
                Settings = g_settings_new_full(schema, nullptr, nullptr);
                // Connected before the first read: some backends only report keys read since.
                SettingsHandler = g_signal_connect(Settings, "changed::show-banners",
                                                   G_CALLBACK(OnShowBannersChanged), this);
                State.ShowBanners = g_settings_get_boolean(Settings, kShowBannersKey) != FALSE;
            }
        }
        g_settings_schema_unref(schema);
    }

    static void OnShowBannersChanged(GSettings* settings, const gchar*, gpointer data) {
        auto* core = static_cast<Core*>(data);
        TDesktopQuietState state = core->State;
        state.ShowBanners = g_settings_get_boolean(settings, kShowBannersKey) != FALSE;
        core->SetState(state);
    }

    // ---- the service ----

    void WatchService() {
        // A null member subscribes to every signal of the interface; OnServiceSignal keeps only
        // ActionInvoked and NotificationClosed.
        SignalSubscription = g_dbus_connection_signal_subscribe(
            Bus, kNotificationsBusName, kNotificationsInterface, nullptr, kNotificationsObjectPath,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnServiceSignal, this, nullptr);
        // The arg0 match limits PropertiesChanged to the notifications interface, which the
        // callback checks again.
        PropertiesSubscription = g_dbus_connection_signal_subscribe(
            Bus, kNotificationsBusName, kPropertiesInterface, "PropertiesChanged",
            kNotificationsObjectPath, kNotificationsInterface, G_DBUS_SIGNAL_FLAGS_NONE,
            OnPropertiesChanged, this, nullptr);
        // Watching starts no service: an activatable one is started by the first Notify.
        NameWatch = g_bus_watch_name_on_connection(Bus, kNotificationsBusName,
                                                   G_BUS_NAME_WATCHER_FLAGS_NONE, OnServiceAppeared,
                                                   OnServiceVanished, this, nullptr);
    }

    static void OnServiceSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant* parameters, gpointer data) {
        auto* core = static_cast<Core*>(data);
        if (!core->Listener) {
            return;
        }
        guint32 id = 0;
        // Types are checked before g_variant_get, which needs a matching format; &s borrows the
        // action string from parameters for the listener call.
        if (g_strcmp0(signal, "ActionInvoked") == 0 &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            const gchar* action = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &action);
            core->Listener->NotificationActionInvoked(id, action);
        } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            guint32 reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            core->Listener->NotificationClosed(id);
        }
    }

    static void OnPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar*, GVariant* parameters, gpointer data) {
        auto* core = static_cast<Core*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
            return;
        }
        const gchar* iface = nullptr;
        GVariant* changed = nullptr;
        const gchar** invalidated = nullptr;
        // changed comes back as a new reference and invalidated as an allocated array of borrowed
        // strings, hence g_variant_unref and a plain g_free below.
        g_variant_get(parameters, "(&s@a{sv}^a&s)", &iface, &changed, &invalidated);
        if (g_strcmp0(iface, kNotificationsInterface) == 0) {
            GVariant* value =
                g_variant_lookup_value(changed, kInhibitedProperty, G_VARIANT_TYPE_BOOLEAN);
            // A new value is applied directly; a property that was only invalidated is fetched
            // again.
            if (value) {
                core->SetInhibited(g_variant_get_boolean(value) != FALSE);
                g_variant_unref(value);
            } else if (invalidated && g_strv_contains(invalidated, kInhibitedProperty)) {
                core->FetchInhibited();
            }
        }
        g_variant_unref(changed);
        g_free(invalidated);
    }

    static void OnServiceAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* core = static_cast<Core*>(data);
        // Runs each time the name gets an owner, so a restarted service is queried afresh.
        core->FetchCapabilities();
        core->FetchInhibited();
    }

    static void OnServiceVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* core = static_cast<Core*>(data);
        // With no service, markup is assumed again and inhibition becomes unknown.
        core->Markup = true;
        core->SetInhibited(std::nullopt);
    }

    // Runs reply on the answer while this core lives; the reply's value is null on an error.
    template <typename Reply>
    void Call(const char* iface, const char* method, GVariant* parameters, const GVariantType* type,
              int timeoutMs, GDBusCallFlags flags, Reply reply) {
        // Owns the reply until the callback deletes it; GIO runs that callback once per call, even
        // when cancelled.
        struct Pending {
            std::weak_ptr<Core> Core_;
            Reply OnReply;
        };
        g_dbus_connection_call(
            Bus, kNotificationsBusName, kNotificationsObjectPath, iface, method, parameters, type,
            flags, timeoutMs, Cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GError* error = nullptr;
                GVariant* value =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                // The reply runs only while a shared_ptr still holds the core, which lets replies
                // capture this.
                if (pending->Core_.lock()) {
                    pending->OnReply(value, error);
                }
                // value is unreffed once reply returns, so a reply that keeps it must take its own
                // reference.
                if (value) {
                    g_variant_unref(value);
                }
                g_clear_error(&error);
            },
            new Pending{Self, std::move(reply)});
    }

    void FetchCapabilities() {
        Call(kNotificationsInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
             kPropertyTimeoutMs, G_DBUS_CALL_FLAGS_NO_AUTO_START,
             [this](GVariant* value, GError*) {
                 if (!value) {
                     return;
                 }
                 const gchar** capabilities = nullptr;
                 g_variant_get(value, "(^a&s)", &capabilities);
                 // True only when the capability list names body-markup.
                 Markup = capabilities && g_strv_contains(capabilities, kBodyMarkupCapability);
                 g_free(capabilities);
             });
    }

    void FetchInhibited() {
        Call(kPropertiesInterface, "Get",
             g_variant_new("(ss)", kNotificationsInterface, kInhibitedProperty),
             G_VARIANT_TYPE("(v)"), kPropertyTimeoutMs, G_DBUS_CALL_FLAGS_NO_AUTO_START,
             [this](GVariant* value, GError*) {
                 // An error or a non-boolean value leaves this unset, marking inhibition unknown.
                 std::optional<bool> inhibited;  // not published by this service
                 if (value) {
                     GVariant* inner = nullptr;
                     g_variant_get(value, "(v)", &inner);
                     if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) {
                         inhibited = g_variant_get_boolean(inner) != FALSE;
                     }
                     g_variant_unref(inner);
                 }
                 SetInhibited(inhibited);
             });
    }
};

GioDesktopNotifications::GioDesktopNotifications(GDBusConnection* connection,
                                                 GSettingsSchemaSource* schemas)
    : m_core(std::make_shared<Core>()) {
    // Must be set before any Call, which copies it into each request.
    m_core->Self = m_core;
    if (connection) {
        m_core->Bus = G_DBUS_CONNECTION(g_object_ref(connection));
    } else {
        // Without a session bus only the GNOME setting is watched and Notify fails at once.
        m_core->Bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);  // null without a bus
    }
    m_core->WatchGnomeSetting(schemas);
    if (m_core->Bus) {
        m_core->WatchService();
    }
}

// Destroys the core immediately, since pending calls hold only weak references.
GioDesktopNotifications::~GioDesktopNotifications() = default;

void GioDesktopNotifications::Notify(const TDesktopNotification& notification, NotifyDone done) {
    if (!m_core->Bus) {
        // Here done runs synchronously; on the bus path it runs later from the main loop.
        done(std::nullopt, "no session bus");
        return;
    }
    m_core->Call(kNotificationsInterface, "Notify", NotifyParameters(notification),
                 G_VARIANT_TYPE("(u)"), kNotifyTimeoutMs, G_DBUS_CALL_FLAGS_NONE,
                 [done = std::move(done)](GVariant* value, GError* error) {
                     if (!value) {
                         done(std::nullopt, error ? error->message : "no answer");
                         return;
                     }
                     guint32 id = 0;
                     g_variant_get(value, "(u)", &id);
                     // The id is the one the service assigned; the error text is empty on success.
                     done(id, "");
                 });
}

// The last known capability: true until a GetCapabilities answer lacks body-markup.
bool GioDesktopNotifications::BodyMarkup() const {
    return m_core->Markup;
}

TDesktopQuietState GioDesktopNotifications::QuietState() const {
    return m_core->State;
}

void GioDesktopNotifications::SetListener(IDesktopNotificationsListener* listener) {
    // Not owned; a null listener mutes both the signal callbacks and state-change reports.
    m_core->Listener = listener;
}

}  // namespace nuvik
