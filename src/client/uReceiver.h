// The message receiver as the controller drives it.
#pragma once

namespace nuvik {

class IReceiver {
public:
    virtual ~IReceiver() = default;
    // The port for the next activation.
    virtual void SetPort(int port) = 0;
    // Binds and listens on the port; nothing when already listening. Throws an error with a
    // message text when the port cannot be bound.
    virtual void Activate() = 0;
    // Stops listening and closes open connections; nothing when not listening.
    virtual void Deactivate() = 0;
    virtual bool IsListening() const = 0;
};

}  // namespace nuvik
