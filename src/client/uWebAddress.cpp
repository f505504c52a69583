#include "uWebAddress.h"

#include <array>
#include <exception>

namespace nuvik {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
    constexpr std::array<std::string_view, 2> kSchemes = {"http://", "https://"};
    for (std::string_view scheme : kSchemes) {
        if (StartsWithNoCase(url, scheme) && url.size() > scheme.size()) {
            return true;
        }
    }
    return false;
}

void OpenInBrowser(IBrowser& browser, const std::string& url,
                   const std::function<void(std::string_view)>& log) {
    if (!IsWebAddress(url)) {
        log(kLogNotWebAddress + url);
        return;
    }
    try {
        browser.OpenUrl(url);
    } catch (...) {
        // A browser that cannot be started is not the user's problem to be told about here.
    }
}

}  // namespace nuvik
