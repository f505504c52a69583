// What the client needs to know about the network: whether it is there, and the address the
// server should push to.
#pragma once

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
};

}  // namespace nuvik
