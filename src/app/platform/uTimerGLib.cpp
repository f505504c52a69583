/*
 * GTimer wraps a GLib timeout on the default context. SetEnabled adds or removes the source, and
 * OnTick runs the handler and then decides whether the firing source goes on. Creating a timer
 * schedules nothing.
 */
#include "uTimerGLib.h"

#include <exception>
#include <string>

#include "uErrors.h"
#include "uLog.h"

namespace nuvik {

namespace {

guint ToGlibInterval(std::chrono::milliseconds interval) {
    constexpr auto kLongest = std::chrono::milliseconds(G_MAXUINT);
    // Negative intervals become 0, and ones past G_MAXUINT are clamped to it.
    if (interval.count() < 0) {
        return 0;
    }
    return static_cast<guint>(std::min(interval, kLongest).count());
}

void RunTimerHandler(const std::function<void()>& handler) {
    try {
        if (handler) {
            handler();
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("Timer handler failed: ") + ErrorMessage(e));
    } catch (...) {
        WriteLog("Timer handler failed");
    }
}

}  // namespace

GTimer::GTimer(std::chrono::milliseconds interval, std::function<void()> onTimer)
    : m_interval(interval),
      m_onTimer(std::make_shared<const std::function<void()>>(std::move(onTimer))) {}

GTimer::~GTimer() {
    SetEnabled(false);
}

void GTimer::SetEnabled(bool enabled) {
    if (enabled && m_sourceId == 0) {
        // Enabling an enabled timer does nothing and does not restart its interval.
        m_sourceId = g_timeout_add(ToGlibInterval(m_interval), &GTimer::OnTick, this);
    } else if (!enabled && m_sourceId != 0) {
        g_source_remove(m_sourceId);
        m_sourceId = 0;
    }
}

gboolean GTimer::OnTick(gpointer data) {
    auto* self = static_cast<GTimer*>(data);
    const std::weak_ptr<char> alive = self->m_aliveToken;
    // Kept to compare afterwards. If the handler calls SetEnabled(false) then SetEnabled(true),
    // m_sourceId holds a new id, so this source is removed and the new one goes on.
    const guint firingSource = self->m_sourceId;
    // A copy of the shared_ptr keeps the handler alive even if it destroys the timer.
    const auto handler = self->m_onTimer;
    RunTimerHandler(*handler);
    if (alive.expired()) {
        // Destroyed by its own handler; the destructor has already removed this source.
        return G_SOURCE_REMOVE;
    }
    // Disabled (and maybe re-enabled with a new source) by the handler: this source is done.
    return self->m_sourceId == firingSource ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

std::unique_ptr<ITimer> GTimerFactory::CreateTimer(std::chrono::milliseconds interval,
                                                   std::function<void()> onTimer) {
    // Nothing is scheduled until SetEnabled(true).
    return std::make_unique<GTimer>(interval, std::move(onTimer));
}

}  // namespace nuvik
