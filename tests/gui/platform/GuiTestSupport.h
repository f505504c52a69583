// Running the GLib main loop in tests: until a condition holds, or for a number of timer ticks,
// with a safety limit so that a fault fails the test instead of hanging it.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace nuvik::test {

inline constexpr std::chrono::milliseconds kLoopSafetyLimit{10000};

// Iterates the default context until done() is true; false when the safety limit ran out first.
inline bool RunLoopUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = kLoopSafetyLimit) {
    bool expired = false;
    const guint guard = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!expired) {
        g_source_remove(guard);
    }
    return done();
}

// Runs whatever is ready now without waiting.
inline void FlushPending() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace nuvik::test
