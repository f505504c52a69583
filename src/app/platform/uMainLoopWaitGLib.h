// Slow work on a worker thread while the GLib main loop keeps running on the caller's stack.
#pragma once

#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "uMainLoopWait.h"

namespace nuvik {

// Each wait iterates the given main context (the default one when none is given) until its work
// is done, as a modal box does. Waits may nest: an event handled during one can start another,
// which then ends first. Main thread only.
class GMainLoopWait : public IMainLoopWait {
public:
    explicit GMainLoopWait(GMainContext* context = nullptr);
    GMainLoopWait(const GMainLoopWait&) = delete;
    GMainLoopWait& operator=(const GMainLoopWait&) = delete;

    void RunAside(const std::function<void(const std::atomic<bool>& abandon)>& work) override;

    // The program is ending: every running and later work is asked to give up.
    void AbandonAll();
    // How many waits are in progress (nested ones included).
    int Pending() const { return static_cast<int>(m_running.size()); }

    struct Wait;

private:
    GMainContext* m_context;
    std::vector<std::shared_ptr<Wait>> m_running;
    bool m_abandoned = false;
};

}  // namespace nuvik
