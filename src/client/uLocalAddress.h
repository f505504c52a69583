// This machine's IPv4 address as a given server would see it. The host name alone is a poor
// guide on Linux, where it often resolves to 127.0.1.1 and would make the server push to itself.
#pragma once

#include <string>
#include <string_view>

namespace nuvik {

// "host:port" into its parts; port "80" when none is given.
struct THostPort {
    std::string Host;
    std::string Port;
};
THostPort SplitHostPort(std::string_view address);

// In this order: the source address the kernel picks to reach the server (a UDP connect, which
// sends nothing), the first non-loopback IPv4 address of an interface that is up, the host name's
// first IPv4 address. Empty when all three fail.
std::string LocalIpv4Toward(const std::string& serverAddress);

}  // namespace nuvik
