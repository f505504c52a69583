// Hands work from any thread to the GLib main loop.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#if __has_include("uMainThreadDispatcher.h")
#include "uMainThreadDispatcher.h"
#else
namespace nuvik {
// The receiver's dispatcher interface, until it reaches the client layer.
class MainThreadDispatcher {
public:
    virtual ~MainThreadDispatcher() = default;
    // Queues task to run later on the main thread, tasks in the order they were posted. Callable
    // from any thread; returns at once and never waits for the main thread.
    virtual void Post(std::function<void()> task) = 0;
};
}  // namespace nuvik
#endif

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
