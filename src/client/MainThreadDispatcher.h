// Hands work from other threads to the main (user-interface) thread.
#pragma once

#include <functional>

namespace nuvik {

class MainThreadDispatcher {
public:
    virtual ~MainThreadDispatcher() = default;
    // Queues work to run later on the main thread; never waits for it.
    virtual void Post(std::function<void()>) = 0;
};

}  // namespace nuvik
