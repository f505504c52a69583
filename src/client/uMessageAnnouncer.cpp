/*
 * Turns message arrivals into one alert per announcement period. Announce takes the waiting count
 * and stays silent under do-not-disturb. Otherwise it hands the newest message to the desktop
 * notification service or shows the popup, then plays the sound. Every text sent to the service
 * first goes through PlainText, which drops control characters, caps the length and escapes
 * markup. The service answers later through a callback that holds only a weak token. That answer
 * records the notification id for replacing and for matching later action and close events, or
 * falls back to the popup.
 */
#include "uMessageAnnouncer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "uLoginSession.h"
#include "uText.h"
#include "uUtf8.h"
#include "uWebAddress.h"

namespace nuvik {

namespace {

constexpr const char* kEllipsis = "…";
constexpr const char* kTextNewMessages = "새 메시지 ";
constexpr const char* kTextCountSuffix = "건";
constexpr const char* kSummarySeparator = ": ";

// ToBlank serves the one-line fields, Keep the body.
enum class TLineBreaks { ToBlank, Keep };

// Control characters, and the bidirectional overrides that could make a text read as another.
bool IsControl(char32_t cp) {
    // Tab and the line separators match here too; PlainText tests them first, so only the
    // remaining control characters are dropped.
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

bool IsLineBreak(char32_t cp) {
    return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029;
}

// Decodes text, drops what a notification cannot show and stops after maxChars characters.
std::string PlainText(std::string_view text, std::size_t maxChars, TLineBreaks breaks,
                      bool escapeMarkup) {
    std::string out;
    // At most four UTF-8 bytes per kept character, but never more than the input's size; escapes
    // and the ellipsis can still grow the string past this.
    out.reserve(std::min(text.size(), maxChars * 4));
    std::size_t chars = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // pos is moved past the decoded character, so the CR LF test below looks at the byte after
        // it.
        char32_t cp = DecodeUtf8At(text, pos);
        if (cp == 0) {
            break;  // the text ends at a NUL, as every field does
        }
        // Skipping the CR leaves the LF to become the break: "a\r\nb" gives "a b" with ToBlank and
        // "a\nb" with Keep, while a lone CR is a break by itself.
        if (cp == '\r' && pos < text.size() && text[pos] == '\n') {
            continue;  // CR LF is one line break
        }
        if (IsLineBreak(cp)) {
            cp = breaks == TLineBreaks::Keep ? U'\n' : U' ';
        } else if (cp == '\t') {
            cp = breaks == TLineBreaks::Keep ? U'\t' : U' ';
        } else if (IsControl(cp)) {
            // Dropped characters do not count towards maxChars.
            continue;
        }
        // The cut is only made when one more showable character exists: with maxChars 3, "abcd"
        // becomes "abc…" but "abc" stays as it is.
        if (chars == maxChars) {
            out += kEllipsis;
            break;
        }
        ++chars;
        // An escape counts as one character, however many bytes it adds.
        if (escapeMarkup && cp == '&') {
            out += "&amp;";
        } else if (escapeMarkup && cp == '<') {
            out += "&lt;";
        } else if (escapeMarkup && cp == '>') {
            out += "&gt;";
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

}  // namespace

std::optional<TAlertStyle> ParseAlertStyle(std::string_view text) {
    text = TrimSpacesAndTabs(text);
    if (SameTextIgnoringCase(text, kAlertStylePopup)) {
        return TAlertStyle::Popup;
    }
    if (SameTextIgnoringCase(text, kAlertStyleDesktop)) {
        return TAlertStyle::Desktop;
    }
    return std::nullopt;
}

const char* AlertStyleText(TAlertStyle style) {
    return style == TAlertStyle::Desktop ? kAlertStyleDesktop : kAlertStylePopup;
}

std::string NotificationLine(std::string_view text, std::size_t maxChars) {
    // The trim runs after line breaks became blanks, so a title ending in a newline loses it as
    // well.
    return std::string(TrimSpacesAndTabs(PlainText(text, maxChars, TLineBreaks::ToBlank, false)));
}

std::string NotificationBody(std::string_view text, bool markup, std::size_t maxChars) {
    return PlainText(text, maxChars, TLineBreaks::Keep, markup);
}

std::string NotificationSummary(std::string_view title, int count) {
    std::string line = NotificationLine(title, kMaxSummaryChars);
    // Zero, which Announce passes when no MessageArrived came before it, is treated like one.
    if (count <= 1) {
        return line.empty() ? kTextUntitled : line;
    }
    std::string summary = kTextNewMessages + std::to_string(count) + kTextCountSuffix;
    // With an empty title the count text stands alone, without the separator.
    if (!line.empty()) {
        summary += kSummarySeparator + line;
    }
    return summary;
}

bool IsDoNotDisturb(const TDesktopQuietState& state) {
    // Either switch is enough: banners turned off, or an inhibition.
    return state.ShowBanners == false || state.Inhibited == true;
}

// ---- the announcer ----

TMessageAnnouncer::TMessageAnnouncer(IPopupWindow& popup, IDesktopNotifications* notifications,
                                     TAnnouncerHooks hooks)
    : m_popup(popup),
      m_notifications(notifications),
      m_hooks(std::move(hooks)),
      m_alive(std::make_shared<TMessageAnnouncer*>(this)) {
    // The announcer becomes the service's listener for action, close and quiet-state events.
    if (m_notifications) {
        m_notifications->SetListener(this);
        DesktopQuietStateChanged();  // a desktop already in do-not-disturb is logged once
    }
}

TMessageAnnouncer::~TMessageAnnouncer() {
    if (m_notifications) {
        // Unregistering stops further listener calls before the object goes away.
        m_notifications->SetListener(nullptr);
    }
}

void TMessageAnnouncer::Log(std::string_view line) const {
    if (m_hooks.Log) {
        m_hooks.Log(line);
    }
}

bool TMessageAnnouncer::DoNotDisturb() const {
    return m_notifications && IsDoNotDisturb(m_notifications->QuietState());
}

void TMessageAnnouncer::Announce(const TAnnouncementSettings& settings,
                                 const std::optional<TMessageItem>& newest) {
    // The count is taken and reset even under do-not-disturb, so messages that arrived while quiet
    // are never added to a later announcement.
    const int count = std::exchange(m_waiting, 0);
    if (DoNotDisturb()) {
        return;  // no popup, no notification, no sound
    }
    // Desktop style without a newest message falls back to the popup.
    if (settings.Style == TAlertStyle::Desktop && newest) {
        SendNotification(settings, *newest, count);
    } else {
        m_popup.ShowNewest();
    }
    // The sound goes with either kind of announcement.
    if (m_hooks.PlaySound) {
        m_hooks.PlaySound();
    }
}

void TMessageAnnouncer::SendNotification(const TAnnouncementSettings& settings,
                                         const TMessageItem& newest, int count) {
    std::string url(TrimControls(newest.Url));
    // Only a trimmed address that IsWebAddress accepts is kept; an emptied one offers no open-url
    // action and is never opened later.
    if (!IsWebAddress(url)) {
        url.clear();
    }
    if (!m_notifications) {
        // Without a service the failure path runs at once: it logs once and shows the popup, like
        // a service that does not answer.
        NotificationAnswered(std::nullopt, url, "no session bus");
        return;
    }
    TDesktopNotification notification;
    const std::string type = NotificationLine(newest.MsgType, kMaxAppNameChars);
    // A message type that is empty after cleaning falls back to the program's own name.
    notification.AppName = type.empty() ? kNotificationAppName : type;
    // m_replaceId is nonzero only while the last shown notification has not been closed or failed,
    // so a new announcement takes its place instead of adding another.
    notification.ReplacesId = m_replaceId;
    notification.IconFile = settings.IconFile;
    notification.Summary = NotificationSummary(newest.Title, count);
    notification.Body = NotificationBody(newest.Contents, m_notifications->BodyMarkup());
    if (!url.empty()) {
        notification.Actions.push_back({kActionOpenUrl, kTextActionOpenUrl});
    }
    notification.Actions.push_back({kActionShowClient, kTextActionShowClient});
    notification.DesktopEntry = kDesktopEntryName;
    notification.ExpireTimeoutMs = settings.ExpireTimeoutMs;

    // The callback holds only a weak token and its own copy of url, since the answer may come
    // after this announcer is destroyed or after a later announcement.
    std::weak_ptr<TMessageAnnouncer*> alive = m_alive;
    m_notifications->Notify(
        notification, [alive, url](std::optional<std::uint32_t> id, const std::string& failure) {
            if (const auto self = alive.lock()) {
                (*self)->NotificationAnswered(id, url, failure);
            }
        });
}

void TMessageAnnouncer::NotificationAnswered(std::optional<std::uint32_t> id,
                                             const std::string& url, const std::string& failure) {
    try {
        // On success the id becomes both the one to replace next time and the one whose actions
        // are handled, together with the url that was offered.
        if (id) {
            m_replaceId = *id;
            m_shownId = *id;
            m_shownUrl = url;
            // Recovery is logged only after an outage was logged.
            if (std::exchange(m_serviceMissing, false)) {
                Log(kLogNotificationServiceBack);
            }
            return;
        }
        // Repeated failures log once until the service answers again.
        if (!std::exchange(m_serviceMissing, true)) {
            Log(kLogNoNotificationService + failure);
        }
        // A failed notification leaves nothing on screen to replace, so the next attempt starts a
        // new one.
        m_replaceId = 0;
        m_popup.ShowNewest();
    } catch (const std::exception&) {
        // The answer arrives from the main loop: nothing above it to take the failure.
    }
}

void TMessageAnnouncer::NotificationActionInvoked(std::uint32_t id, const std::string& actionKey) {
    // Zero is never a real id, and any id other than the last shown one is ignored.
    if (id == 0 || id != m_shownId) {
        return;  // another program's notification
    }
    try {
        // An open-url action with no kept address does nothing.
        if (actionKey == kActionOpenUrl && !m_shownUrl.empty() && m_hooks.OpenAddress) {
            m_hooks.OpenAddress(m_shownUrl);
        } else if (actionKey == kActionShowClient && m_hooks.ShowClientWindow) {
            m_hooks.ShowClientWindow();
        }
    } catch (const std::exception&) {
        // A browser or window that cannot be shown leaves the program as it was.
    }
}

void TMessageAnnouncer::NotificationClosed(std::uint32_t id) {
    // Only the replacement target is dropped; m_shownId is left as it was.
    if (id != 0 && id == m_replaceId) {
        m_replaceId = 0;  // the next announcement is a notification of its own
    }
}

void TMessageAnnouncer::DesktopQuietStateChanged() {
    const bool dnd = DoNotDisturb();
    // Logs on changes only, so repeated quiet-state events with the same result stay silent.
    if (dnd != m_dnd) {
        m_dnd = dnd;
        Log(dnd ? kLogDndOn : kLogDndOff);
    }
}

}  // namespace nuvik
