// When to release the web engine: after a grace period during which every page window stayed
// hidden. Pages come back when their window shows; the engine's processes cost nothing meanwhile.
#pragma once

#include <chrono>
#include <memory>

#include "uTimer.h"
#include "uWebEngine.h"

namespace nuvik {

using namespace std::chrono_literals;

// Long enough to cover a popup shown again soon, short against the hours the program spends in
// the tray.
inline constexpr auto kEngineReleaseGrace = 10000ms;

class TEngineRelease {
public:
    TEngineRelease(ITimerFactory& timers, IWebEngine& engine,
                   std::chrono::milliseconds grace = kEngineReleaseGrace);
    TEngineRelease(const TEngineRelease&) = delete;
    TEngineRelease& operator=(const TEngineRelease&) = delete;

    // A page window went on screen: nothing is released while it shows.
    void WindowShown();
    // A page window was hidden: the grace period starts once none is on screen.
    void WindowHidden();
    // A page was just created (it is about to show, as a popup prepared for a new message): the
    // grace period starts over, so it is not released before it shows.
    void PageCreated();

    bool Counting() const { return ReleaseTimer->Enabled(); }

    // One-shot: the grace period's end.
    std::unique_ptr<ITimer> ReleaseTimer;

private:
    void ReleaseTimerTimer();
    void StartOver();

    IWebEngine& m_engine;
};

}  // namespace nuvik
