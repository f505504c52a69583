// Hands work from any thread to the GLib main loop.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "uMainThreadDispatcher.h"

namespace nuvik {

// Tasks go into one queue drained by a single idle source on the given context (the default
// context when none is given), so they run in posting order and always later, never inside Post.
// After Shutdown (or destruction) queued and newly posted tasks are dropped without running.
class GMainThreadDispatcher : public MainThreadDispatcher {
public:
    explicit GMainThreadDispatcher(GMainContext* context = nullptr);
    ~GMainThreadDispatcher() override;
    GMainThreadDispatcher(const GMainThreadDispatcher&) = delete;
    GMainThreadDispatcher& operator=(const GMainThreadDispatcher&) = delete;

    void Post(std::function<void()> task) override;
    void Shutdown();

    struct Queue;

private:
    std::shared_ptr<Queue> m_queue;
};

}  // namespace nuvik
