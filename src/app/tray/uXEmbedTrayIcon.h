// The tray icon in an X11 system tray (XEmbed), for panels without the D-Bus tray.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "uTrayMenu.h"
#include "uTrayPictures.h"

namespace nuvik {

struct TXEmbedCallbacks {
    std::function<void()> OnActivate;  // left double click
    std::function<void()> OnFirstPress;  // a left press, which a double click may follow
    std::function<void(bool embedded)> OnEmbeddedChanged;
};

class XEmbedTrayIcon {
public:
    XEmbedTrayIcon(const TTrayPictures& pictures, TrayMenu& menu, TXEmbedCallbacks callbacks);
    ~XEmbedTrayIcon();
    XEmbedTrayIcon(const XEmbedTrayIcon&) = delete;
    XEmbedTrayIcon& operator=(const XEmbedTrayIcon&) = delete;

    void SetVisible(bool visible);
    void SetOnline(bool online);
    void SetToolTip(const std::string& text);
    bool IsEmbedded() const;

private:
    static gboolean OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static void OnEmbeddedNotify(GObject*, GParamSpec*, gpointer self);

    const TTrayPictures& m_pictures;
    TrayMenu& m_menu;
    TXEmbedCallbacks m_callbacks;
    GtkStatusIcon* m_icon = nullptr;
};

}  // namespace nuvik
