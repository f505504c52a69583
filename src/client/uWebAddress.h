// Which addresses a pushed message or a page may open in the browser.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "uBrowser.h"

namespace nuvik {

inline constexpr const char* kLogNotWebAddress = "Not opened, not a web address : ";
inline constexpr const char* kSchemeForBareAddress = "http://";

// The address the browser gets for url, or empty when url must not be opened:
// - an http: or https: address (letter case ignored) with a host: url as it is;
// - an address without a scheme whose first part is a host name, with an optional port
//   ("www.example.com/x", "example.com", "localhost:8080/a", "192.168.0.1"): url after "http://";
// - anything else (file:, javascript:, mailto:, custom schemes, paths, a host with blanks, any
//   control character): empty.
// Blanks around url are ignored.
std::string BrowserAddress(std::string_view url);

// True when BrowserAddress(url) is not empty.
bool IsWebAddress(std::string_view url);

// Opens BrowserAddress(url) with browser; any other address is logged and ignored, since a pushed
// message must not make the desktop start arbitrary handlers. Failures are swallowed.
void OpenInBrowser(IBrowser& browser, const std::string& url,
                   const std::function<void(std::string_view)>& log);

}  // namespace nuvik
