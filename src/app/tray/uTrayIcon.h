// The program's tray icon: a D-Bus status notifier item when the session has a watcher for
// those, an XEmbed tray icon otherwise, and a report when neither has a host.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "uTrayMenu.h"
#include "uTrayPictures.h"

namespace nuvik {

class StatusNotifierItem;
class XEmbedTrayIcon;

inline constexpr std::chrono::milliseconds kDefaultEmbedWait{3000};

struct TTrayIconOptions {
    std::filesystem::path ImagesFolder;
    // How long an XEmbed icon may take to be embedded before the tray counts as missing.
    std::chrono::milliseconds EmbedWait = kDefaultEmbedWait;
    // The session bus; nullptr to look it up. Tests pass their own.
    GDBusConnection* Connection = nullptr;
    // Off in tests that only exercise the D-Bus side.
    bool AllowXEmbed = true;
};

struct TTrayIconCallbacks {
    std::function<void()> OnActivate;              // show the client window
    // The icon was pressed in a way that may end in OnActivate (where the tray tells early).
    std::function<void()> OnActivateAhead;
    std::function<void(TrayCommand)> OnCommand;    // a menu command
    std::function<void(bool present)> OnTrayHost;  // a tray host went missing or came back
};

class TrayIcon {
public:
    enum class Backend { None, StatusNotifier, XEmbed };

    TrayIcon(TTrayIconOptions options, TTrayIconCallbacks callbacks);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Puts the icon up; callbacks run only from here on, from the main loop.
    void Start();
    // Takes the icon down for good (the exit command).
    void Remove();

    void SetOnline(bool online);
    bool Online() const { return m_online; }
    // The text shown over the icon.
    void SetToolTip(const std::string& text);
    void SetLoginEnabled(bool enabled) { m_menu.SetLoginEnabled(enabled); }
    void SetLogoutEnabled(bool enabled) { m_menu.SetLogoutEnabled(enabled); }

    Backend ActiveBackend() const { return m_backend; }
    TrayMenu& Menu() { return m_menu; }
    const StatusNotifierItem* Item() const { return m_item.get(); }

private:
    static void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer self);
    static gboolean OnEmbedWaitOver(gpointer self);

    void StartStatusNotifier(GDBusConnection* connection);
    void OnItemRegistered(bool registered);
    void UseXEmbed();
    void OnEmbeddedChanged(bool embedded);
    void SetBackend(Backend backend);
    void ReportHost(bool present);
    void CancelEmbedWait();

    TTrayIconOptions m_options;
    TTrayIconCallbacks m_callbacks;
    TrayMenu m_menu;
    std::optional<TTrayPictures> m_pictures;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<XEmbedTrayIcon> m_xembed;
    guint m_watchId = 0;
    guint m_embedWaitId = 0;
    bool m_online = false;
    std::string m_toolTip = kTrayTip;
    bool m_hostReported = true;  // what the owner was last told; it assumes a host at first
    bool m_removed = false;
    Backend m_backend = Backend::None;
};

}  // namespace nuvik
