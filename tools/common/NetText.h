// Parsing and checking of the address texts the tools take on the command line and over HTTP.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvik {

inline constexpr int kMaxPort = 65535;

struct HostPort {
    std::string host;
    int port = 0;
};

// Decimal digits only, no sign, no blanks; 1..65535, or 0..65535 when allowZero.
std::optional<int> ParsePort(std::string_view text, bool allowZero = false);

// "HOST:PORT" or "[IPV6]:PORT"; the host must not be empty.
std::optional<HostPort> ParseHostPort(std::string_view text, bool allowZeroPort = false);

// Four dotted decimal parts 0..255, no leading zeros, nothing else.
bool IsDottedIpv4(std::string_view text);

// A peer address as the HTTP server reports it: 127.0.0.0/8, ::1 or ::ffff:127.x.x.x.
bool IsLoopbackAddress(std::string_view address);

}  // namespace nuvik
