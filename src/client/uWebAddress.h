// Which addresses a pushed message or a page may open in the browser.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "uBrowser.h"

namespace nuvik {

inline constexpr const char* kLogNotWebAddress = "Not opened, not a web address : ";

// True for an address whose scheme is http or https (letter case ignored).
bool IsWebAddress(std::string_view url);

// Opens url with browser when it is a web address; any other address is logged and ignored, since
// a pushed message must not make the desktop start arbitrary handlers. Failures are swallowed.
void OpenInBrowser(IBrowser& browser, const std::string& url,
                   const std::function<void(std::string_view)>& log);

}  // namespace nuvik
