/*
 * Turns the text of a bridge call into a method name and an argument list, refusing anything
 * malformed by throwing with a short reason. ParseBridgeCall strips the leading slash, then
 * percent-decodes and checks the method. It splits the argument list on '&', and DecodeArgument
 * requires the "a" or "a=" form for each piece, percent-decodes the value and repairs its UTF-8.
 */
#include "uBridgeCall.h"

#include "uErrors.h"
#include "uUtf8.h"

namespace nuvik {

namespace {

// Either letter case is accepted; anything else gives -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string DecodeArgument(std::string_view part) {
    constexpr std::string_view kPrefix = "a=";
    // A bare "a" is an empty argument, the same as "a=".
    if (part == "a") {
        return {};
    }
    // Any other field name, such as "b=1", throws rather than being skipped.
    if (part.substr(0, kPrefix.size()) != kPrefix) {
        throw Exception("malformed call: unexpected argument field");
    }
    return RepairUtf8(PercentDecode(part.substr(kPrefix.size())));
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // An escape needs two characters after '%'. For "%41" with i=0 and size 3, 2 >= 3 is false
        // and 4*16+1 is pushed; a lone "%4" at the end throws.
        if (i + 2 >= text.size()) {
            throw EConvertError("malformed call: truncated escape");
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            throw EConvertError("malformed call: bad escape");
        }
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's ++i then moves past the escape.
        i += 2;
    }
    return out;
}

std::string RepairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const char32_t cp = DecodeUtf8At(bytes, pos);
        // An invalid sequence becomes U+FFFD; valid ones, including a real U+FFFD, are copied byte
        // for byte.
        if (cp == kReplacementChar) {
            AppendUtf8(out, cp);
        } else {
            out.append(bytes.substr(start, pos - start));
        }
    }
    return out;
}

TBridgeCall ParseBridgeCall(std::string_view path, std::string_view argList) {
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    TBridgeCall call;
    call.method = PercentDecode(path);
    // Checked after decoding, so an encoded "%2F" or "%00" is refused like a raw one, and the
    // 128-byte limit counts decoded bytes.
    if (call.method.empty() || call.method.size() > kBridgeMaxMethodBytes ||
        call.method.find_first_of(std::string_view("\0/", 2)) != std::string::npos) {
        throw Exception("malformed call: bad method name");
    }
    // The repair comes after the length check, and each invalid byte becomes three bytes, so a
    // repaired name can exceed the limit.
    call.method = RepairUtf8(call.method);
    while (!argList.empty()) {
        const std::size_t amp = argList.find('&');
        const std::string_view part = argList.substr(0, amp);
        argList = amp == std::string_view::npos ? std::string_view{} : argList.substr(amp + 1);
        // Empty pieces from "&&" or a trailing '&' are skipped and do not count as arguments.
        if (part.empty()) {
            continue;
        }
        // The first 64 arguments are kept; a 65th throws.
        if (call.args.size() == kBridgeMaxArgs) {
            throw Exception("malformed call: too many arguments");
        }
        call.args.push_back(DecodeArgument(part));
    }
    return call;
}

std::string_view QueryOf(std::string_view uri) {
    // The fragment is cut first, so a '?' inside it does not start a query: "x#a?b" gives empty.
    const std::size_t hash = uri.find('#');
    uri = uri.substr(0, hash);
    const std::size_t question = uri.find('?');
    return question == std::string_view::npos ? std::string_view{} : uri.substr(question + 1);
}

}  // namespace nuvik
