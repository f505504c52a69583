/*
 * Chooses and keeps a tray backend. Start loads the pictures, drawing plain ones if the files
 * fail, then exports a status notifier item when a session bus exists. It falls back to an XEmbed
 * icon when there is no bus, export or registration fails, or the watcher vanishes. An XEmbed icon
 * gets EmbedWait to be embedded before the owner hears that no host exists. OnTrayHost hears only
 * changes of presence. After Remove, late callbacks return without acting.
 */
#include "uTrayIcon.h"

#include <exception>
#include <string>

#include "uGuarded.h"
#include "uLog.h"
#include "uStatusNotifierItem.h"
#include "uXEmbedTrayIcon.h"

namespace nuvik {

namespace {

// Returns a new reference, or nullptr after logging why.
GDBusConnection* SessionBus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        WriteLog(std::string("No session bus for the tray: ") + (error ? error->message : ""));
        g_clear_error(&error);
    }
    return bus;
}

}  // namespace

// m_callbacks is declared before m_menu, so it is already set when the forwarding lambda is built;
// the lambda reads OnCommand anew at each command.
TrayIcon::TrayIcon(TTrayIconOptions options, TTrayIconCallbacks callbacks)
    : m_options(std::move(options)),
      m_callbacks(std::move(callbacks)),
      m_menu([this](TrayCommand command) {
          if (m_callbacks.OnCommand) {
              m_callbacks.OnCommand(command);
          }
      }) {}

TrayIcon::~TrayIcon() {
    Remove();
}

void TrayIcon::Start() {
    m_pictures = LoadTrayPictures(m_options.ImagesFolder);
    if (!m_pictures) {
        // Without the tray icon there is no reaching the program's menu on most desktops.
        WriteLog("Tray pictures missing: plain drawn ones stand in");
        m_pictures = DrawnTrayPictures();
    }
    // Either branch yields one owned reference, dropped once the item has taken its own.
    GDBusConnection* connection =
        m_options.Connection ? G_DBUS_CONNECTION(g_object_ref(m_options.Connection)) : SessionBus();
    if (connection) {
        StartStatusNotifier(connection);
        g_object_unref(connection);
    } else {
        UseXEmbed();
    }
}

// Online state and tooltip are set before Export, so they only prime the item and send no signals.
// The context menu ignores the host's coordinates and pops up at the pointer.
void TrayIcon::StartStatusNotifier(GDBusConnection* connection) {
    TStatusNotifierCallbacks callbacks;
    callbacks.OnActivate = [this] {
        if (m_callbacks.OnActivate) {
            m_callbacks.OnActivate();
        }
    };
    callbacks.OnContextMenu = [this](int, int) { m_menu.PopupAtPointer(nullptr); };
    callbacks.OnRegistered = [this](bool registered) { OnItemRegistered(registered); };
    m_item = std::make_unique<StatusNotifierItem>(connection, *m_pictures, m_menu.Menu(),
                                                  std::move(callbacks));
    m_item->SetOnline(m_online);
    m_item->SetToolTip(m_toolTip);
    if (!m_item->Export()) {
        m_item.reset();
        UseXEmbed();
        return;
    }
    // Appeared/vanished also fire for the watcher's current state, and again whenever a tray
    // host restarts, so that the item registers anew.
    m_watchId = g_bus_watch_name_on_connection(
        connection, kWatcherBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, &TrayIcon::OnWatcherAppeared,
        &TrayIcon::OnWatcherVanished, this, nullptr);
}

void TrayIcon::OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    auto* tray = static_cast<TrayIcon*>(self);
    RunGuarded("Tray watcher handler", [&] {
        WriteLog("Tray watcher present; registering the tray item");
        tray->m_item->SetWatcherPresent(true);
    });
}

// Setting m_backend directly instead of through SetBackend tells the owner nothing yet. UseXEmbed
// then either finds an embedded icon or starts the wait, and only an expired wait reports the host
// missing.
void TrayIcon::OnWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* tray = static_cast<TrayIcon*>(self);
    RunGuarded("Tray watcher handler", [&] {
        tray->m_item->SetWatcherPresent(false);
        if (tray->m_backend == Backend::StatusNotifier) {
            tray->m_backend = Backend::None;  // told to the owner only if no tray takes over
        }
        tray->UseXEmbed();
    });
}

void TrayIcon::OnItemRegistered(bool registered) {
    if (m_removed) {
        return;
    }
    if (!registered) {
        UseXEmbed();
        return;
    }
    // A successful registration wins over XEmbed; a still-running wait would otherwise report a
    // missing host.
    CancelEmbedWait();
    if (m_xembed) {
        m_xembed->SetVisible(false);  // one icon is enough where a host shows both kinds
    }
    SetBackend(Backend::StatusNotifier);
}

void TrayIcon::UseXEmbed() {
    if (m_removed) {
        return;
    }
    // Without XEmbed, the lost host is reported at once unless an earlier wait is still running.
    if (!m_options.AllowXEmbed) {
        SetBackend(Backend::None);
        return;
    }
    // Built once and reused on later fallbacks, with the current state copied in.
    if (!m_xembed) {
        TXEmbedCallbacks callbacks;
        callbacks.OnActivate = [this] {
            if (m_callbacks.OnActivate) {
                m_callbacks.OnActivate();
            }
        };
        callbacks.OnFirstPress = [this] {
            if (m_callbacks.OnActivateAhead) {
                m_callbacks.OnActivateAhead();
            }
        };
        callbacks.OnEmbeddedChanged = [this](bool embedded) { OnEmbeddedChanged(embedded); };
        m_xembed = std::make_unique<XEmbedTrayIcon>(*m_pictures, m_menu, std::move(callbacks));
        m_xembed->SetOnline(m_online);
        m_xembed->SetToolTip(m_toolTip);
    }
    m_xembed->SetVisible(true);
    if (m_xembed->IsEmbedded()) {
        SetBackend(Backend::XEmbed);
    } else if (m_embedWaitId == 0) {
        m_embedWaitId = g_timeout_add(static_cast<guint>(m_options.EmbedWait.count()),
                                      &TrayIcon::OnEmbedWaitOver, this);
    }
}

// XEmbed changes are ignored while the status notifier is active. An icon that loses its embedding
// reports no host at once when no wait is pending.
void TrayIcon::OnEmbeddedChanged(bool embedded) {
    if (m_removed || m_backend == Backend::StatusNotifier) {
        return;
    }
    if (embedded) {
        CancelEmbedWait();
        SetBackend(Backend::XEmbed);
    } else {
        SetBackend(Backend::None);
    }
}

gboolean TrayIcon::OnEmbedWaitOver(gpointer self) {
    auto* tray = static_cast<TrayIcon*>(self);
    // Returning G_SOURCE_REMOVE removes the source, so the id is cleared first to keep
    // CancelEmbedWait from removing it again.
    tray->m_embedWaitId = 0;
    if (tray->m_backend == Backend::None) {
        WriteLog("No tray host: no status notifier watcher and no system tray");
        tray->ReportHost(false);
    }
    return G_SOURCE_REMOVE;
}

// Going to None while a wait runs leaves the report to OnEmbedWaitOver.
void TrayIcon::SetBackend(Backend backend) {
    m_backend = backend;
    if (backend != Backend::None) {
        ReportHost(true);
    } else if (m_embedWaitId == 0) {
        ReportHost(false);
    }
}

// m_hostReported starts true, so a first report of presence reaches nobody; only changes are
// passed on.
void TrayIcon::ReportHost(bool present) {
    if (present == m_hostReported) {
        return;
    }
    m_hostReported = present;
    if (m_callbacks.OnTrayHost) {
        RunGuarded("Tray host handler", [&] { m_callbacks.OnTrayHost(present); });
    }
}

void TrayIcon::CancelEmbedWait() {
    if (m_embedWaitId != 0) {
        g_source_remove(m_embedWaitId);
        m_embedWaitId = 0;
    }
}

// The text is stored as well, so a backend created later starts with it.
void TrayIcon::SetToolTip(const std::string& text) {
    m_toolTip = text;
    if (m_item) {
        m_item->SetToolTip(text);
    }
    if (m_xembed) {
        m_xembed->SetToolTip(text);
    }
}

void TrayIcon::SetOnline(bool online) {
    m_online = online;
    if (m_item) {
        m_item->SetOnline(online);
    }
    if (m_xembed) {
        m_xembed->SetOnline(online);
    }
}

// m_removed is set first so callbacks raised during teardown do nothing. The watch goes before
// m_item because its handlers dereference m_item.
void TrayIcon::Remove() {
    m_removed = true;
    CancelEmbedWait();
    if (m_watchId != 0) {
        g_bus_unwatch_name(m_watchId);
        m_watchId = 0;
    }
    m_item.reset();
    m_xembed.reset();
    m_backend = Backend::None;
}

}  // namespace nuvik
