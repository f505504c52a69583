// The desktop's notification service (org.freedesktop.Notifications) and its do-not-disturb
// switches, as the controller sees them. The implementation only carries texts and states; what
// to show, when, and what an action does is decided by the controller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nuvik {

struct TNotificationAction {
    std::string Key;    // what ActionInvoked reports back
    std::string Label;  // what the user sees
};

struct TDesktopNotification {
    std::string AppName;
    std::uint32_t ReplacesId = 0;  // 0: a new notification
    std::string IconFile;          // absolute path of the program's icon
    std::string Summary;
    std::string Body;
    std::vector<TNotificationAction> Actions;
    std::string DesktopEntry;  // the program's .desktop name, without ".desktop"
    int ExpireTimeoutMs = -1;  // -1: the service decides; 0: until closed
    bool SuppressSound = true;
};

// What the desktop says about do-not-disturb. An empty value: that switch does not exist here.
struct TDesktopQuietState {
    std::optional<bool> ShowBanners;  // org.gnome.desktop.notifications show-banners
    std::optional<bool> Inhibited;    // the notification service's "Inhibited" property

    bool operator==(const TDesktopQuietState&) const = default;
};

// Called on the main thread.
class IDesktopNotificationsListener {
public:
    virtual ~IDesktopNotificationsListener() = default;
    virtual void NotificationActionInvoked(std::uint32_t id, const std::string& actionKey) = 0;
    virtual void NotificationClosed(std::uint32_t id) = 0;
    virtual void DesktopQuietStateChanged() = 0;
};

class IDesktopNotifications {
public:
    // The id the service gave the notification, or empty with the reason when no service answered.
    using NotifyDone =
        std::function<void(std::optional<std::uint32_t> id, const std::string& failure)>;

    virtual ~IDesktopNotifications() = default;
    // Sends the notification without waiting for the service; done runs on the main thread, at
    // once when there is no bus to send it on, and never after this object is gone.
    virtual void Notify(const TDesktopNotification& notification, NotifyDone done) = 0;
    // Whether the service interprets markup in the body; true until the service says otherwise.
    virtual bool BodyMarkup() const = 0;
    virtual TDesktopQuietState QuietState() const = 0;
    virtual void SetListener(IDesktopNotificationsListener* listener) = 0;
};

}  // namespace nuvik
