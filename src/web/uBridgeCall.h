// The calls that page script makes to the client over the "nuvik" URI scheme, as plain text:
// nuvik://call/<Method>?a=<arg>&a=<arg>... (or the same "a=" list as a POST body when the
// arguments are too long for an address). Every piece is percent-encoded UTF-8. No GTK here, so
// the decoding can be reasoned about (and fed anything) on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik {

inline constexpr std::string_view kBridgeScheme = "nuvik";
inline constexpr std::string_view kBridgeCallHost = "call";
// Above this many characters of encoded arguments the page sends them as a POST body.
inline constexpr std::size_t kBridgeQueryLimit = 64 * 1024;
// The most a page may send in one call; a larger body is refused, not read.
inline constexpr std::size_t kBridgeMaxBodyBytes = 32 * 1024 * 1024;
inline constexpr std::size_t kBridgeMaxArgs = 64;
inline constexpr std::size_t kBridgeMaxMethodBytes = 128;

struct TBridgeCall {
    std::string method;
    std::vector<std::string> args;
};

// Decodes %XX escapes ('+' stays a plus sign, as encodeURIComponent never writes it for a
// blank). Throws nuvik::EConvertError on a truncated or non-hexadecimal escape.
std::string PercentDecode(std::string_view text);

// Replaces every invalid UTF-8 sequence with U+FFFD and keeps everything else, NUL bytes included.
std::string RepairUtf8(std::string_view bytes);

// The method from the address path ("/Action") and the arguments from the query or body
// ("a=..&a=.."). Throws nuvik::Exception with a short reason when the call is malformed.
TBridgeCall ParseBridgeCall(std::string_view path, std::string_view argList);

// The part of a full address after '?' and before '#', or empty.
std::string_view QueryOf(std::string_view uri);

}  // namespace nuvik
