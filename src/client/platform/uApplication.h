// The application's main loop, as far as the controller drives it.
#pragma once

namespace nuvik {

class IApplication {
public:
    virtual ~IApplication() = default;
    // Ends the main loop and with it the program.
    virtual void Terminate() = 0;
    // Runs the main loop until no event is pending, so that the screen shows a change at once.
    virtual void ProcessPendingEvents() = 0;
};

}  // namespace nuvik
