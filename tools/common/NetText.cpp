/*
 * Parses and checks address texts. ParseHostPort splits off the port and hands it to ParsePort,
 * and IsLoopbackAddress strips an IPv4-mapped prefix before reusing the dotted-quad check, so each
 * rule is written once.
 */
#include "NetText.h"

#include <arpa/inet.h>

#include <charconv>

namespace nuvik {

std::optional<int> ParsePort(std::string_view text, bool allowZero) {
    // from_chars would accept a leading '-' for int; digits only keeps "+80" and "-1" out too.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    // The digit-only, at most five characters guard means from_chars always parses the whole text
    // and the value fits an int; "65536" parses and is then rejected by the range check.
    int port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    const int lowest = allowZero ? 0 : 1;
    if (port < lowest || port > kMaxPort) {
        return std::nullopt;
    }
    return port;
}

std::optional<HostPort> ParseHostPort(std::string_view text, bool allowZeroPort) {
    std::string_view host;
    std::string_view portText;
    // A bracketed host must be followed directly by "]:", so "[::1]:80" gives host ::1 and port
    // 80, while "[::1]" alone or "[::1] :80" fails.
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == text.npos) {
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        // The last colon splits host from port, so "example:8080" gives example and 8080; a text
        // with no colon fails.
        const auto colon = text.rfind(':');
        if (colon == text.npos) {
            return std::nullopt;
        }
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    const auto port = ParsePort(portText, allowZeroPort);
    if (host.empty() || !port) {
        return std::nullopt;
    }
    return HostPort{std::string(host), *port};
}

bool IsDottedIpv4(std::string_view text) {
    // The C library's parser takes exactly the dotted-quad form and rejects leading zeros.
    constexpr std::size_t kLongestDottedQuad = 15;
    if (text.empty() || text.size() > kLongestDottedQuad) {
        return false;
    }
    // The copy into a std::string supplies the terminating NUL that inet_pton needs.
    in_addr address{};
    return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

bool IsLoopbackAddress(std::string_view address) {
    constexpr std::string_view kMappedPrefix = "::ffff:";
    if (address == "::1") {
        return true;
    }
    if (address.starts_with(kMappedPrefix)) {
        address.remove_prefix(kMappedPrefix.size());
    }
    return IsDottedIpv4(address) && address.starts_with("127.");
}

}  // namespace nuvik
