// Main-thread timers on the GLib main loop.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>

#include "uTimer.h"

namespace nuvik {

// One g_timeout source while enabled. Enabling a running timer keeps its source (and so its
// period); disabling removes the source, so enabling again starts a full new period. The handler
// may disable, re-enable or destroy its own timer.
class GTimer : public ITimer {
public:
    GTimer(std::chrono::milliseconds interval, std::function<void()> onTimer);
    ~GTimer() override;
    GTimer(const GTimer&) = delete;
    GTimer& operator=(const GTimer&) = delete;

    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return m_sourceId != 0; }
    std::chrono::milliseconds Interval() const override { return m_interval; }

private:
    static gboolean OnTick(gpointer self);

    std::chrono::milliseconds m_interval;
    // Shared so that the handler being run survives the timer's destruction from inside it.
    std::shared_ptr<const std::function<void()>> m_onTimer;
    // Expires when the timer is destroyed; the tick checks it after running the handler.
    std::shared_ptr<char> m_aliveToken = std::make_shared<char>(0);
    guint m_sourceId = 0;
};

class GTimerFactory : public ITimerFactory {
public:
    std::unique_ptr<ITimer> CreateTimer(std::chrono::milliseconds interval,
                                        std::function<void()> onTimer) override;
};

}  // namespace nuvik
