/*
 * Runs a one-shot release timer. Hiding the last visible page window, or creating a page while
 * none shows, restarts the grace period, and showing a window stops it. When the timer fires and
 * every window is still hidden, the engine is released. If the engine is busy, the timer waits
 * another full period and tries again.
 */
#include "uEngineRelease.h"

#include <exception>

#include "uLog.h"

namespace nuvik {

TEngineRelease::TEngineRelease(ITimerFactory& timers, IWebEngine& engine,
                               std::chrono::milliseconds grace)
    : ReleaseTimer(timers.CreateTimer(grace, [this] { ReleaseTimerTimer(); })), m_engine(engine) {}

void TEngineRelease::StartOver() {
    // Disabling first makes the period start again from now.
    ReleaseTimer->SetEnabled(false);
    ReleaseTimer->SetEnabled(true);
}

void TEngineRelease::WindowShown() {
    ReleaseTimer->SetEnabled(false);
}

void TEngineRelease::WindowHidden() {
    if (!m_engine.AnyWindowVisible()) {
        StartOver();
    }
}

void TEngineRelease::PageCreated() {
    if (!m_engine.AnyWindowVisible()) {
        StartOver();
    }
}

// Disabled before anything else so that each period acts once. A window shown before the period
// ends leaves the timer off.
void TEngineRelease::ReleaseTimerTimer() {
    ReleaseTimer->SetEnabled(false);
    try {
        if (m_engine.AnyWindowVisible()) {
            return;
        }
        if (!m_engine.Release()) {
            StartOver();  // busy answering a page: try again after another period
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("Releasing the web engine failed: ") + e.what());
    }
}

}  // namespace nuvik
