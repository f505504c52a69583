// What the client needs to know about the network: whether it is there, and the address the
// server should push to.
#pragma once

#include <functional>
#include <string>

namespace nuvik {

class IConnectivity {
public:
    virtual ~IConnectivity() = default;
    // The platform's answer to whether the machine has a network connection.
    virtual bool IsConnected() = 0;
    // This machine's IPv4 address, dotted, as the server at serverAddress ("host" or "host:port")
    // would see it; empty when none can be found.
    virtual std::string LocalIpv4(const std::string& serverAddress) = 0;
    // onChange runs on the main thread whenever that address may have changed: the network
    // changed, or the machine woke from suspend. One watcher at a time; an empty function stops
    // watching. Without such signals nothing is called.
    virtual void WatchAddressChanges(std::function<void()> onChange) { (void)onChange; }
};

}  // namespace nuvik
