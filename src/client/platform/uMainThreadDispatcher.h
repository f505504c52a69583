// Carries work from other threads to the main (user interface) thread.
#pragma once

#include <functional>

namespace nuvik {

class MainThreadDispatcher {
public:
    virtual ~MainThreadDispatcher() = default;

    // Queues task to run later on the main thread, tasks in the order they were posted. Callable
    // from any thread; returns at once and never waits for the main thread.
    virtual void Post(std::function<void()> task) = 0;
};

}  // namespace nuvik
