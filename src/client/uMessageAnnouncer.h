// How accepted messages are announced: the popup window or a desktop notification, nothing at all
// while the desktop is in do-not-disturb, and the popup again where no notification service
// answers. Messages accepted within one announcement period share one announcement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "uDesktopNotifications.h"
#include "uMessageList.h"
#include "uPopupWindow.h"

namespace nuvik {

enum class TAlertStyle { Popup, Desktop };

// The stored and page forms of the alert style.
inline constexpr const char* kAlertStylePopup = "popup";
inline constexpr const char* kAlertStyleDesktop = "desktop";

inline constexpr const char* kActionOpenUrl = "open-url";
inline constexpr const char* kActionShowClient = "show-client";
inline constexpr const char* kTextActionOpenUrl = "바로가기";
inline constexpr const char* kTextActionShowClient = "열기";
inline constexpr const char* kTextUntitled = "(제목 없음)";
inline constexpr const char* kNotificationAppName = "ZR Nuvik";
inline constexpr const char* kDesktopEntryName = "zr-nuvik";

// Longest summary and body handed to the service, in characters; longer texts end in "…".
inline constexpr std::size_t kMaxSummaryChars = 120;
inline constexpr std::size_t kMaxBodyChars = 1000;
inline constexpr std::size_t kMaxAppNameChars = 40;

inline constexpr const char* kLogDndOn = "Do not disturb on: messages are listed, not announced";
inline constexpr const char* kLogDndOff = "Do not disturb off: messages are announced again";
inline constexpr const char* kLogNoNotificationService =
    "No desktop notification service answered, the popup window is used: ";
inline constexpr const char* kLogNotificationServiceBack = "Desktop notification service answers";

// "popup" / "desktop" (letter case ignored, blanks around allowed); empty for anything else.
std::optional<TAlertStyle> ParseAlertStyle(std::string_view text);
const char* AlertStyleText(TAlertStyle style);

// text as one line of plain text: control characters dropped (line breaks become blanks),
// invalid UTF-8 replaced, cut to maxChars characters.
std::string NotificationLine(std::string_view text, std::size_t maxChars);
// text as a notification body: line breaks and tabs kept, other control characters dropped,
// invalid UTF-8 replaced, cut to maxChars characters; &, < and > escaped when the service reads
// markup, so the body always shows as the plain text it is.
std::string NotificationBody(std::string_view text, bool markup, std::size_t maxChars = kMaxBodyChars);
// The title, or "새 메시지 N건: " and the title when count messages share the announcement.
std::string NotificationSummary(std::string_view title, int count);

// True when any switch the desktop has says do-not-disturb.
bool IsDoNotDisturb(const TDesktopQuietState& state);

struct TAnnouncementSettings {
    TAlertStyle Style = TAlertStyle::Popup;
    std::string IconFile;
    int ExpireTimeoutMs = -1;
};

// What the announcer reaches in the controller.
struct TAnnouncerHooks {
    std::function<void()> PlaySound;
    std::function<void()> ShowClientWindow;
    std::function<void(const std::string& url)> OpenAddress;
    std::function<void(std::string_view line)> Log;
};

class TMessageAnnouncer : public IDesktopNotificationsListener {
public:
    // notifications may be null: then every announcement uses the popup.
    TMessageAnnouncer(IPopupWindow& popup, IDesktopNotifications* notifications,
                      TAnnouncerHooks hooks);
    ~TMessageAnnouncer() override;
    TMessageAnnouncer(const TMessageAnnouncer&) = delete;
    TMessageAnnouncer& operator=(const TMessageAnnouncer&) = delete;

    // One more message waits for the next announcement.
    void MessageArrived() { ++m_waiting; }
    // Announces every message that arrived since the last announcement; newest is the newest
    // stored message. The list already holds them, do-not-disturb or not.
    void Announce(const TAnnouncementSettings& settings, const std::optional<TMessageItem>& newest);
    bool DoNotDisturb() const;

    // IDesktopNotificationsListener
    void NotificationActionInvoked(std::uint32_t id, const std::string& actionKey) override;
    void NotificationClosed(std::uint32_t id) override;
    void DesktopQuietStateChanged() override;

private:
    void SendNotification(const TAnnouncementSettings& settings, const TMessageItem& newest,
                          int count);
    void NotificationAnswered(std::optional<std::uint32_t> id, const std::string& url,
                              const std::string& failure);
    void Log(std::string_view line) const;

    IPopupWindow& m_popup;
    IDesktopNotifications* m_notifications;
    TAnnouncerHooks m_hooks;
    int m_waiting = 0;
    std::uint32_t m_replaceId = 0;  // the shown notification, until the user closes it
    std::uint32_t m_shownId = 0;    // the notification whose actions are ours
    std::string m_shownUrl;
    bool m_serviceMissing = false;
    bool m_dnd = false;
    // Answers that arrive after this announcer is gone find the token expired.
    std::shared_ptr<TMessageAnnouncer*> m_alive;
};

}  // namespace nuvik
