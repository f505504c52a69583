// Main-thread timers. Enabling a running timer leaves its period alone; disabling and then enabling
// it starts a new full period. A handler that wants a one-shot timer disables it when it fires.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace nuvik {

class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual std::chrono::milliseconds Interval() const = 0;
};

class ITimerFactory {
public:
    virtual ~ITimerFactory() = default;
    // The timer starts disabled; onTimer runs on the main thread at each period while enabled.
    virtual std::unique_ptr<ITimer> CreateTimer(std::chrono::milliseconds interval,
                                                std::function<void()> onTimer) = 0;
};

}  // namespace nuvik
