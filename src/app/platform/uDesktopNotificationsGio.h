// The desktop's notification service over D-Bus (GDBus), and its do-not-disturb switches: the
// GNOME setting org.gnome.desktop.notifications show-banners where that schema is installed, and
// the service's "Inhibited" property where the service publishes it.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "uDesktopNotifications.h"

namespace nuvik {

inline constexpr const char* kNotificationsBusName = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsObjectPath = "/org/freedesktop/Notifications";
inline constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
inline constexpr const char* kGnomeNotificationsSchema = "org.gnome.desktop.notifications";
inline constexpr const char* kShowBannersKey = "show-banners";
// A service that does not answer by then counts as absent for that notification.
inline constexpr int kNotifyTimeoutMs = 3000;

class GioDesktopNotifications : public IDesktopNotifications {
public:
    // connection: the bus (null: the session bus, when there is one). schemas: where the GNOME
    // setting is looked up (null: the default schema source). Both are referenced, not taken.
    explicit GioDesktopNotifications(GDBusConnection* connection = nullptr,
                                     GSettingsSchemaSource* schemas = nullptr);
    ~GioDesktopNotifications() override;
    GioDesktopNotifications(const GioDesktopNotifications&) = delete;
    GioDesktopNotifications& operator=(const GioDesktopNotifications&) = delete;

    void Notify(const TDesktopNotification& notification, NotifyDone done) override;
    bool BodyMarkup() const override;
    TDesktopQuietState QuietState() const override;
    void SetListener(IDesktopNotificationsListener* listener) override;

    struct Core;

private:
    std::shared_ptr<Core> m_core;  // pending calls hold it weakly
};

}  // namespace nuvik
