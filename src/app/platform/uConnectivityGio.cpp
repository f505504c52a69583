/*
 * Reports GIO's network availability and the local IPv4 address toward a server, and runs one
 * callback after a network change or a wake from suspend. That callback lives in a shared Watch.
 * The connectivity object, the pending system-bus lookup and the logind subscription each hold a
 * reference to it, so a late bus answer or signal never finds it freed. WatchAddressChanges
 * replaces any earlier watch, and StopWatching, also run by the destructor, disconnects both
 * sources.
 */
#include "uConnectivityGio.h"

#include <exception>
#include <utility>

#include "uLocalAddress.h"
#include "uLog.h"

namespace nuvik {

namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kPrepareForSleep = "PrepareForSleep";

}  // namespace

// Lives while signals may still arrive: the system bus is reached asynchronously, so its answer
// can come after the watcher was stopped.
struct GioConnectivity::Watch {
    std::function<void()> OnChange;
    GNetworkMonitor* Monitor = nullptr;  // not owned
    gulong MonitorHandler = 0;
    GCancellable* BusLookup = g_cancellable_new();  // owned
    GDBusConnection* SystemBus = nullptr;           // owned reference
    guint SleepSubscription = 0;
    bool Stopped = false;

    Watch() = default;
    ~Watch() { g_object_unref(BusLookup); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Exceptions stop here because Notify runs inside GLib signal callbacks; only std::exception
    // kinds are caught and logged.
    void Notify() const {
        try {
            if (OnChange) {
                OnChange();
            }
        } catch (const std::exception& e) {
            WriteLog(std::string("Address watch failed: ") + e.what());
        }
    }
};

namespace {

using Watch = GioConnectivity::Watch;

void OnNetworkChanged(GNetworkMonitor*, gboolean, gpointer data) {
    static_cast<Watch*>(data)->Notify();
}

// PrepareForSleep(true) comes before suspending, (false) after waking: only the wake matters.
void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    // Starts as going to sleep, so parameters of an unexpected type never trigger a notification.
    gboolean goingToSleep = TRUE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
        g_variant_get(parameters, "(b)", &goingToSleep);
    }
    if (!goingToSleep) {
        static_cast<Watch*>(data)->Notify();
    }
}

void FreeWatchRef(gpointer data) {
    delete static_cast<std::shared_ptr<Watch>*>(data);
}

// No system bus (a container, a test session) leaves only the network monitor: not an error.
void OnSystemBus(GObject*, GAsyncResult* result, gpointer data) {
    // Copies the shared_ptr before freeing the heap copy that carried it through g_bus_get, so the
    // watch outlives this call.
    const std::shared_ptr<Watch> watch = *static_cast<std::shared_ptr<Watch>*>(data);
    FreeWatchRef(data);
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr) {
        return;
    }
    // StopWatching ran while the lookup was in flight, so the connection is dropped instead of
    // subscribed.
    if (watch->Stopped) {
        g_object_unref(bus);
        return;
    }
    watch->SystemBus = bus;
    // The subscription holds its own shared reference to the watch, released by FreeWatchRef when
    // it is unsubscribed.
    watch->SleepSubscription = g_dbus_connection_signal_subscribe(
        bus, kLogindName, kLogindManager, kPrepareForSleep, kLogindPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &OnPrepareForSleep, new std::shared_ptr<Watch>(watch),
        &FreeWatchRef);
}

}  // namespace

GioConnectivity::~GioConnectivity() {
    StopWatching();
}

bool GioConnectivity::IsConnected() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();  // not owned
    return monitor && g_network_monitor_get_network_available(monitor);
}

std::string GioConnectivity::LocalIpv4(const std::string& serverAddress) {
    return LocalIpv4Toward(serverAddress);
}

void GioConnectivity::WatchAddressChanges(std::function<void()> onChange) {
    StopWatching();
    // An empty callback only stops the previous watch.
    if (!onChange) {
        return;
    }
    auto watch = std::make_shared<Watch>();
    watch->OnChange = std::move(onChange);
    watch->Monitor = g_network_monitor_get_default();
    if (watch->Monitor != nullptr) {
        // The handler gets a raw pointer; StopWatching disconnects it before m_watch lets the
        // watch go.
        watch->MonitorHandler = g_signal_connect(watch->Monitor, "network-changed",
                                                 G_CALLBACK(&OnNetworkChanged), watch.get());
    }
    g_bus_get(G_BUS_TYPE_SYSTEM, watch->BusLookup, &OnSystemBus,
              new std::shared_ptr<Watch>(watch));
    m_watch = std::move(watch);
}

void GioConnectivity::StopWatching() {
    if (!m_watch) {
        return;
    }
    Watch& watch = *m_watch;
    // Marked before cancelling, so a bus answer still arriving is released rather than subscribed;
    // clearing OnChange makes signals already queued call nothing.
    watch.Stopped = true;
    watch.OnChange = nullptr;
    if (watch.MonitorHandler != 0) {
        g_signal_handler_disconnect(watch.Monitor, watch.MonitorHandler);
    }
    g_cancellable_cancel(watch.BusLookup);
    if (watch.SystemBus != nullptr) {
        if (watch.SleepSubscription != 0) {
            g_dbus_connection_signal_unsubscribe(watch.SystemBus, watch.SleepSubscription);
        }
        g_object_unref(watch.SystemBus);
        watch.SystemBus = nullptr;
    }
    m_watch.reset();
}

}  // namespace nuvik
