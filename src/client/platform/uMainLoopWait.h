// Waiting on the main thread for slow work (a request to a server) without freezing the program.
#pragma once

#include <atomic>
#include <functional>

namespace nuvik {

class IMainLoopWait {
public:
    virtual ~IMainLoopWait() = default;
    // Runs work on another thread and returns once it has finished. Meanwhile the main loop keeps
    // handling events, as while a modal box is up, so the caller reads as if the call blocked.
    // work's flag turns true when the program is ending: the work should then give up soon.
    virtual void RunAside(const std::function<void(const std::atomic<bool>& abandon)>& work) = 0;
};

}  // namespace nuvik
