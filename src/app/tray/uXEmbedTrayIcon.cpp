/*
 * Shows the tray icon in an X11 system tray through GtkStatusIcon, switching between the largest
 * online and offline pictures and turning mouse clicks and embedding changes into the owner's
 * callbacks. The icon holds references to the pictures and the menu, so both must outlive it. Each
 * signal handler gets the object as its user data and casts it back, which is why the destructor
 * disconnects by that pointer before releasing the icon.
 */
#include "uXEmbedTrayIcon.h"

#include <exception>
#include <string>

#include "uGuarded.h"
#include "uLog.h"

// GtkStatusIcon is the only GTK 3 way into an XEmbed tray; it is deprecated, not removed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace nuvik {

namespace {

// GDK button numbers: 1 is the primary (left) button, 3 the secondary (right).
constexpr guint kLeftButton = 1;
constexpr guint kRightButton = 3;

}  // namespace

XEmbedTrayIcon::XEmbedTrayIcon(const TTrayPictures& pictures, TrayMenu& menu,
                               TXEmbedCallbacks callbacks)
    : m_pictures(pictures), m_menu(menu), m_callbacks(std::move(callbacks)) {
    // The icon starts offline until SetOnline says otherwise.
    m_icon = gtk_status_icon_new_from_pixbuf(m_pictures.Offline.Largest().get());
    gtk_status_icon_set_tooltip_text(m_icon, kTrayTip);
    gtk_status_icon_set_title(m_icon, kTrayTip);
    // Passing this as user data ties all three handlers to this object, so one disconnect by data
    // in the destructor removes them together.
    g_signal_connect(m_icon, "button-press-event", G_CALLBACK(&XEmbedTrayIcon::OnButtonPress),
                     this);
    g_signal_connect(m_icon, "button-release-event", G_CALLBACK(&XEmbedTrayIcon::OnButtonRelease),
                     this);
    g_signal_connect(m_icon, "notify::embedded", G_CALLBACK(&XEmbedTrayIcon::OnEmbeddedNotify),
                     this);
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
    // Disconnecting first means that hiding the icon, or the final unref, cannot reach a handler
    // on an object that is being destroyed.
    g_signal_handlers_disconnect_by_data(m_icon, this);
    gtk_status_icon_set_visible(m_icon, FALSE);
    g_object_unref(m_icon);
}

void XEmbedTrayIcon::SetVisible(bool visible) {
    gtk_status_icon_set_visible(m_icon, visible);
}

void XEmbedTrayIcon::SetOnline(bool online) {
    gtk_status_icon_set_from_pixbuf(m_icon, m_pictures.For(online).Largest().get());
}

void XEmbedTrayIcon::SetToolTip(const std::string& text) {
    gtk_status_icon_set_tooltip_text(m_icon, text.c_str());
}

bool XEmbedTrayIcon::IsEmbedded() const {
    return gtk_status_icon_is_embedded(m_icon);
}

// GTK 3 reports a double click as press, press, then a 2BUTTON_PRESS. So OnFirstPress runs for
// each plain left press, and OnActivate runs only for the 2BUTTON event. The owner can get ready
// on the first press ahead of a likely activation.
gboolean XEmbedTrayIcon::OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* icon = static_cast<XEmbedTrayIcon*>(self);
    if (event->type == GDK_BUTTON_PRESS && event->button == kLeftButton &&
        icon->m_callbacks.OnFirstPress) {
        RunGuarded("Tray icon handler", icon->m_callbacks.OnFirstPress);
    }
    if (event->type == GDK_2BUTTON_PRESS && event->button == kLeftButton) {
        if (icon->m_callbacks.OnActivate) {
            RunGuarded("Tray icon handler", icon->m_callbacks.OnActivate);
        }
    }
    return TRUE;  // single clicks do nothing; the right button acts on release
}

gboolean XEmbedTrayIcon::OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    // Only the button is checked, so any right-button release pops the menu. Its press was already
    // taken by OnButtonPress returning TRUE.
    if (event->button == kRightButton) {
        auto* icon = static_cast<XEmbedTrayIcon*>(self);
        RunGuarded("Tray icon handler",
                   [&] { icon->m_menu.PopupAtPointer(reinterpret_cast<GdkEvent*>(event)); });
    }
    return TRUE;
}

void XEmbedTrayIcon::OnEmbeddedNotify(GObject*, GParamSpec*, gpointer self) {
    auto* icon = static_cast<XEmbedTrayIcon*>(self);
    if (icon->m_callbacks.OnEmbeddedChanged) {
        // The state is read once, before the call, so the callback gets the value it had when the
        // notify came in.
        const bool embedded = icon->IsEmbedded();
        RunGuarded("Tray icon handler", [&] { icon->m_callbacks.OnEmbeddedChanged(embedded); });
    }
}

}  // namespace nuvik

#pragma GCC diagnostic pop
