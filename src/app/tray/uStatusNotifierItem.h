// The tray icon as a D-Bus status notifier item, for panels that host those.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "uTrayMenu.h"
#include "uTrayPictures.h"

typedef struct _DbusmenuServer DbusmenuServer;

namespace nuvik {

inline constexpr const char* kWatcherBusName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherObjectPath = "/StatusNotifierWatcher";
inline constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kItemObjectPath = "/StatusNotifierItem";
inline constexpr const char* kItemMenuPath = "/MenuBar";
inline constexpr const char* kItemId = "nuvik";

struct TStatusNotifierCallbacks {
    std::function<void()> OnActivate;
    // The host asked the item to show its menu itself (x, y in screen coordinates).
    std::function<void(int x, int y)> OnContextMenu;
    // The outcome of registering with the watcher.
    std::function<void(bool registered)> OnRegistered;
};

// Exports the item object and its menu on the session bus under a name of its own, and registers
// that name with the watcher whenever the watcher is (again) present.
class StatusNotifierItem {
public:
    StatusNotifierItem(GDBusConnection* connection, const TTrayPictures& pictures, GtkMenu* menu,
                       TStatusNotifierCallbacks callbacks);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Exports the object and asks for the bus name; false when the object cannot be exported.
    bool Export();
    // The watcher appeared (register once the name is ours) or went away.
    void SetWatcherPresent(bool present);
    void SetOnline(bool online);
    bool Online() const { return m_online; }
    void SetToolTip(const std::string& text);
    const std::string& BusName() const { return m_busName; }

private:
    static void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* OnGetProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer self);
    static void OnNameAcquired(GDBusConnection*, const gchar* name, gpointer self);
    static void OnNameLost(GDBusConnection*, const gchar* name, gpointer self);
    static void OnRegisterReply(GObject* source, GAsyncResult* result, gpointer self);

    void HandleMethod(const std::string& method, GVariant* parameters);
    GVariant* Property(const std::string& name) const;
    GVariant* IconPixmap() const;
    GVariant* ToolTip() const;
    void RegisterWithWatcher();
    void EmitSignal(const char* name, GVariant* parameters);
    void Report(bool registered);

    GDBusConnection* m_connection = nullptr;  // owned reference
    const TTrayPictures& m_pictures;
    GtkMenu* m_menu = nullptr;
    TStatusNotifierCallbacks m_callbacks;
    std::string m_busName;
    guint m_objectId = 0;
    guint m_ownerId = 0;
    bool m_nameAcquired = false;
    bool m_watcherPresent = false;
    bool m_online = false;
    std::string m_toolTip = kTrayTip;
    DbusmenuServer* m_menuServer = nullptr;
    GCancellable* m_cancellable = nullptr;
};

}  // namespace nuvik
