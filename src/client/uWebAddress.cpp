#include "uWebAddress.h"

#include <exception>

#include "uText.h"

namespace nuvik {

namespace {

constexpr std::size_t kMaxPortDigits = 5;

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < ' ' || byte == 0x7F;
}

// The scheme before the first ":" when the text starts with one ("http", "mailto"), else empty.
std::string_view SchemeOf(std::string_view url) {
    if (url.empty() || !IsAsciiLetter(url.front())) {
        return {};
    }
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') {
            return url.substr(0, i);
        }
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    return {};
}

// The part of an address up to its path, query or fragment.
std::string_view AuthorityOf(std::string_view rest) {
    return rest.substr(0, rest.find_first_of("/?#"));
}

bool IsPort(std::string_view digits) {
    if (digits.empty() || digits.size() > kMaxPortDigits) {
        return false;
    }
    for (char c : digits) {
        if (!IsAsciiDigit(c)) {
            return false;
        }
    }
    return true;
}

// A host name or IPv4 address as people write it without a scheme: letters, digits, "-", "."
// and non-ASCII letters, at least one "." between two labels, or "localhost"; then an optional
// ":port".
bool IsBareHost(std::string_view authority) {
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos && !IsPort(authority.substr(colon + 1))) {
        return false;
    }
    const std::string_view host = authority.substr(0, colon);
    if (SameTextIgnoringCase(host, "localhost")) {
        return true;
    }
    bool dotBetweenLabels = false;
    std::size_t labelLength = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (c == '.') {
            if (labelLength == 0) {
                return false;  // ".example.com" or "a..b"
            }
            dotBetweenLabels = dotBetweenLabels || i + 1 < host.size();
            labelLength = 0;
        } else if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            ++labelLength;
        } else {
            return false;
        }
    }
    return dotBetweenLabels;
}

// "http://host..." or "https://host...": a host must follow the two slashes.
bool HasWebHost(std::string_view url, std::string_view scheme) {
    std::string_view rest = url.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//") {
        return false;
    }
    std::string_view authority = AuthorityOf(rest.substr(2));
    if (authority.find(' ') != std::string_view::npos) {
        return false;
    }
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');  // an IPv6 address
        return close != std::string_view::npos && close > 1;
    }
    return !authority.substr(0, authority.find(':')).empty();
}

}  // namespace

std::string BrowserAddress(std::string_view url) {
    url = TrimSpacesAndTabs(url);
    if (url.empty()) {
        return {};
    }
    for (char c : url) {
        if (IsControl(c)) {
            return {};
        }
    }
    const std::string_view scheme = SchemeOf(url);
    if (SameTextIgnoringCase(scheme, "http") || SameTextIgnoringCase(scheme, "https")) {
        return HasWebHost(url, scheme) ? std::string(url) : std::string();
    }
    // No scheme, or a "scheme" that is really a host before its port ("example.com:8080/x").
    if (IsBareHost(AuthorityOf(url))) {
        return kSchemeForBareAddress + std::string(url);
    }
    return {};
}

bool IsWebAddress(std::string_view url) {
    return !BrowserAddress(url).empty();
}

void OpenInBrowser(IBrowser& browser, const std::string& url,
                   const std::function<void(std::string_view)>& log) {
    const std::string address = BrowserAddress(url);
    if (address.empty()) {
        log(kLogNotWebAddress + url);
        return;
    }
    try {
        browser.OpenUrl(address);
    } catch (...) {
        // A browser that cannot be started is not the user's problem to be told about here.
    }
}

}  // namespace nuvik
