/*
 * Finds this host's IPv4 address as text through three lookups tried in turn; each returns empty
 * on any failure, so the next one is tried. The first resolves the server and lets a connected UDP
 * socket report the source address that routing picks. The second scans the interface list, and
 * the third resolves the host name. addrinfo lists are freed through AddrInfoPtr, and the socket
 * and interface list are released before their functions return.
 */
#include "uLocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace nuvik {

namespace {

constexpr const char* kDefaultHttpPort = "80";
constexpr std::size_t kHostNameBufferSize = 256;

std::string Dotted(const in_addr& address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    // Returns empty on failure, so callers test for empty rather than for an error.
    if (::inet_ntop(AF_INET, &address, text.data(), text.size()) == nullptr) {
        return {};
    }
    return text.data();
}

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// Only IPv4 results are requested; returns null when the name does not resolve.
AddrInfoPtr ResolveIpv4(const std::string& host, const char* port, int socketType) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = socketType;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port, &hints, &found) != 0) {
        return nullptr;
    }
    return AddrInfoPtr(found);
}

std::string SourceAddressToward(const std::string& serverAddress) {
    const THostPort target = SplitHostPort(serverAddress);
    if (target.Host.empty()) {
        return {};
    }
    // Resolved with the server's port so the connect has a full destination; only the first result
    // is used.
    const AddrInfoPtr server = ResolveIpv4(target.Host, target.Port.c_str(), SOCK_DGRAM);
    if (!server) {
        return {};
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return {};
    }
    std::string result;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (::connect(fd, server->ai_addr, server->ai_addrlen) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_addr.s_addr != htonl(INADDR_ANY)) {
        result = Dotted(local.sin_addr);
    }
    ::close(fd);
    return result;
}

std::string FirstInterfaceAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::string result;
    // The loop stops at the first address that formats, so later interfaces are not read.
    for (const ifaddrs* entry = list; entry != nullptr && result.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        result = Dotted(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
    }
    ::freeifaddrs(list);
    return result;
}

std::string HostNameAddress() {
    std::array<char, kHostNameBufferSize> name{};
    // Passing one byte less than the zero-filled buffer keeps the name terminated even when it is
    // truncated.
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    const AddrInfoPtr found = ResolveIpv4(name.data(), nullptr, SOCK_STREAM);
    if (!found) {
        return {};
    }
    return Dotted(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
}

}  // namespace

THostPort SplitHostPort(std::string_view address) {
    const std::size_t colon = address.rfind(':');
    // More than one colon, as in an IPv6 literal, leaves the whole text as host: "::1" gives host
    // "::1" and port "80", while "srv:8080" gives "srv" and "8080".
    if (colon == std::string_view::npos || address.find(':') != colon) {
        return {std::string(address), kDefaultHttpPort};
    }
    std::string port(address.substr(colon + 1));
    // An empty port after the colon, as in "srv:", also falls back to "80".
    return {std::string(address.substr(0, colon)), port.empty() ? kDefaultHttpPort : port};
}

std::string LocalIpv4Toward(const std::string& serverAddress) {
    std::string address = SourceAddressToward(serverAddress);
    if (address.empty()) {
        address = FirstInterfaceAddress();
    }
    if (address.empty()) {
        address = HostNameAddress();
    }
    return address;
}

}  // namespace nuvik
